set(GONGWISE_HOST_SOURCES src / platform / posix / command_tail.cpp src / platform / posix /
    console.cpp src / platform / posix / drives.cpp src / platform / posix / errno_answers.cpp src /
    platform / posix / files.cpp src / platform / posix / host_paths.cpp src / platform / posix /
    terminal_settings.cpp)
