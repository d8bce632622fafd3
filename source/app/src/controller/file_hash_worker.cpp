/*
 * Runs each hash on the thread the worker was moved to, then emits the record tagged with the
 * caller's job number.
 */
#include "app/src/controller/file_hash_worker.h"

namespace morvek::app {

file_hash_worker::file_hash_worker(QThread* thread)
{
    moveToThread(thread);
}

void file_hash_worker::hash(std::uint64_t job, const std::filesystem::path& file, std::stop_token stop)
{
    Q_EMIT report_file_hash(job, utils::compute_file_hash(file, std::move(stop)));
}

} // namespace morvek::app
