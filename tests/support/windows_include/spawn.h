// Windows build of the tests: posix_spawn does not exist there. These make
// the sources that use it compile; every call fails, and the tests that
// need them carry the label posix.
#pragma once

#include <cerrno>

struct posix_spawn_file_actions_t {
    int unused;
};

inline int posix_spawn_file_actions_init(posix_spawn_file_actions_t*)
{
    return 0;
}
inline int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t*)
{
    return 0;
}
inline int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t*, int, const char*, int, int)
{
    return 0;
}
template <typename Pid, typename Attributes>
inline int posix_spawn(Pid*, const char*, const posix_spawn_file_actions_t*, Attributes, char* const*, char* const*)
{
    return ENOSYS;
}
extern char** environ;
