#include "platform/src/process.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace morvek::platform {

bool start_detached_process(const std::filesystem::path& program,
                            const std::filesystem::path& working_directory,
                            const std::vector<std::string>& arguments)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(arguments.size()));
    for (const auto& argument : arguments) list.push_back(QString::fromStdString(argument));

    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    process.setArguments(list);
    process.setWorkingDirectory(QString::fromStdString(working_directory.string()));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the program is not our child to wait for and outlives us. The start reports
    // failure when the program cannot be executed at all.
    return process.startDetached();
}

} // namespace morvek::platform
