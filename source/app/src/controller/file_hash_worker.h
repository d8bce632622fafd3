#pragma once

#include "utils/src/file_hash.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <stop_token>

class QThread;

namespace morvek::app {

// Hashes files on its thread, one at a time in the order asked, and hands each record back by a
// signal: however large a file, nothing waits for it on the thread that asked.
class file_hash_worker : public QObject {
    Q_OBJECT

public:
    explicit file_hash_worker(QThread* thread);

    // A stop asked for meanwhile ends the hash between two chunks, with the record of a file that
    // was not read.
    void hash(std::uint64_t job, const std::filesystem::path& file, std::stop_token stop);

Q_SIGNALS:
    void report_file_hash(std::uint64_t job, morvek::utils::file_hash record);
};

} // namespace morvek::app
