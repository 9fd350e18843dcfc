// Sharing: how one execution of a template may spread its work over
// threads. A range over a long list whose iterations stand apart (see
// range_marks.h) then runs its iterations in shares on helper threads as
// well as on the caller's; each share is written aside and the shares are
// written out in order, so the output, and the output left before a
// failure, are what one thread would write. Ranges within a share run on
// its thread alone.
#pragma once

#include <functional>

namespace vitae::engine {

struct Sharing {
  // Threads in all, the caller's included; 1 runs everything on the
  // caller's. With more, the template's functions and the record types'
  // field readers may be called from several threads at once.
  unsigned threads = 1;
  // When set, runs `work` on a helper thread: the caller's chance to give
  // that thread whatever state of its own the functions or records expect
  // there. It must call `work` exactly once.
  std::function<void(const std::function<void()>& work)> enter;
  // When set, runs `share`, one share run aside (on any thread), and
  // returns what to do on the writing thread once that share's output is
  // written, in order: the caller's chance to keep what the functions note
  // as they go in a record per share and to take the records in order. It
  // must call `share` exactly once, which throws nothing.
  std::function<std::function<void()>(const std::function<void()>& share)>
      aside;
};

}  // namespace vitae::engine
