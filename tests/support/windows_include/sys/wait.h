// Windows build of the tests: waitpid does not exist there (see spawn.h).
#pragma once

template <typename Pid>
inline Pid waitpid(Pid, int*, int)
{
    return static_cast<Pid>(-1);
}
#define WIFEXITED(status) 0
#define WEXITSTATUS(status) 0
