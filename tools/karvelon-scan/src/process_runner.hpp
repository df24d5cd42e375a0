// Runs numbered pieces of work in worker processes forked from the calling
// one and hands their results back, as bytes, in number order.
//
// A process has its own file table, address space and allocator: two
// processes scanning files at once share no lock of the kernel's or of
// malloc's, which two threads of one process do (see docs/DESIGN.md,
// "Worker processes of karvelon-scan"). The processes are forked before any
// thread of the caller exists, so a child may do anything the parent may.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace karvelon::scan {

// Why a piece was not handed back: the process that took it ended first.
struct LostPiece {
  int wait_status = 0;  // as waitpid(2) gave it
};

// What `lost` reports for a process that ended this way: "terminato dal
// segnale 9", "uscito con lo stato 70", ...
std::string describe_ending(int wait_status);

struct ProcessWork {
  // Any process: appends piece i's result to `out`. An exception ends the
  // process that ran it (a child) and its piece is reported lost; on the
  // calling process it propagates out of run_in_processes.
  std::function<void(std::size_t i, std::string& out)> work;
  // Calling process only, in increasing i: the bytes `work` made for piece
  // i. Returns false to stop the run (no further piece is handed back).
  std::function<bool(std::size_t i, std::string_view result)> emit;
  // Calling process only, in i's place: piece i was taken by a process that
  // ended before handing it back. Returns false to stop the run.
  std::function<bool(std::size_t i, const LostPiece& lost)> lost;
};

// Calls work(i) for i in [0, count) spread over `processes` processes (the
// calling one and processes - 1 children forked here; fewer when fork
// fails) and emit(i, ...) on the calling process in increasing i. Pieces
// are claimed one at a time through shared memory, so a slow piece delays
// only the process running it; what a child has made waits in its pipe
// (each child runs at most a pipe's worth ahead). Every child has ended
// when this returns. The caller must have no other thread running.
void run_in_processes(std::size_t count, unsigned processes, const ProcessWork& pieces);

}  // namespace karvelon::scan
