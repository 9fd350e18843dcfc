#include "system/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace vitae {
namespace {

// What the bus-error handler needs, set while a MappedFile lives.
std::atomic<bool> mapping_lives{false};
std::atomic<std::uintptr_t> file_begin{0};  // the mapping's first page
std::atomic<std::uintptr_t> file_end{0};    // past its last page of the file
std::atomic<bool> lost_page{false};
std::uintptr_t page_size = 4096;
struct sigaction earlier_bus_action;

// A read of a page that the file no longer reaches raises SIGBUS. Such a
// page is replaced with one of zeros, and the read goes on; every other
// bus error is handed to the action that was there before.
void onBusError(int signal, siginfo_t* info, void*) {
  auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code == BUS_ADRERR && at >= file_begin.load() &&
      at < file_end.load()) {
    void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
    if (mmap(page, page_size, PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      lost_page.store(true);
      return;
    }
  }
  sigaction(signal, &earlier_bus_action, nullptr);
  raise(signal);
}

}  // namespace

std::optional<MappedFile> MappedFile::map(int fd, std::size_t size) {
  if (size == 0) return std::nullopt;
  bool free_slot = false;
  if (!mapping_lives.compare_exchange_strong(free_slot, true)) {
    return std::nullopt;
  }
  page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::size_t file_part = (size + page_size - 1) & ~(page_size - 1);
  // A page of zeros after the file's pages: the zero byte after the last,
  // even when the file fills its last page.
  std::size_t mapped = file_part + page_size;
  int kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  void* space = kept < 0 ? MAP_FAILED
                         : mmap(nullptr, mapped, PROT_READ,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (space != MAP_FAILED &&
      mmap(space, file_part, PROT_READ, MAP_PRIVATE | MAP_FIXED, kept, 0) ==
          MAP_FAILED) {
    munmap(space, mapped);
    space = MAP_FAILED;
  }
  if (space == MAP_FAILED) {
    if (kept >= 0) close(kept);
    mapping_lives.store(false);
    return std::nullopt;
  }
  auto begin = reinterpret_cast<std::uintptr_t>(space);
  file_begin.store(begin);
  file_end.store(begin + file_part);
  lost_page.store(false);
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &earlier_bus_action);
  return MappedFile(static_cast<const char*>(space), size, mapped, kept);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : begin_(other.begin_),
      size_(other.size_),
      mapped_(other.mapped_),
      fd_(other.fd_) {
  other.mapped_ = 0;
  other.fd_ = -1;
}

MappedFile::~MappedFile() {
  if (mapped_ == 0) return;
  sigaction(SIGBUS, &earlier_bus_action, nullptr);
  file_begin.store(0);
  file_end.store(0);
  munmap(const_cast<char*>(begin_), mapped_);
  close(fd_);
  mapping_lives.store(false);
}

bool MappedFile::shrank() const {
  // A file cut within its last page reads as zeros there without a fault.
  struct stat status;
  return lost_page.load() || (fstat(fd_, &status) == 0 &&
                              static_cast<std::size_t>(status.st_size) < size_);
}

}  // namespace vitae
