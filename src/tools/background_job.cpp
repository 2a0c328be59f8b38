/*
 * Runs each piece of work on its own thread with a fresh shared stop flag, first stopping and
 * joining the previous run.
 */
#include "tools/background_job.h"

namespace mofa {

void BackgroundJob::start(Work work) {
  stop();
  stop_ = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([flag = stop_, work = std::move(work)] { work(*flag); });
}

void BackgroundJob::requestStop() {
  if (stop_) *stop_ = true;
}

void BackgroundJob::stop() {
  requestStop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace mofa
