// velmora-standin as a separate process: prints its address, serves, stops on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_paths.h"

// Runs the built velmora-standin program as a child process and checks what a caller sees from
// outside: one address line on stdout, a 401 for a request without a token, exit status 0 after
// SIGTERM and 2 for bad arguments. Both tests start it with posix_spawn, passing on this process's
// environment, and reap it with waitpid.
extern char** environ;

namespace {

TEST(VelmoraStandinExecutable, PrintsItsAddressServesAndStopsOnSigterm) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string exe = tabrix::testing::built_program("velmora-standin");
  char* argv[] = {exe.data(), const_cast<char*>("--port"), const_cast<char*>("0"), const_cast<char*>("--seed"),
                  const_cast<char*>("42"), const_cast<char*>("--quiet"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The child holds its own copy of the write end. Were this one left open, the read loop below
  // would never reach end of file if the child died before printing a newline.
  close(out[1]);

  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;  // blocks until the address is printed
  close(out[0]);
  const std::string prefix = "velmora-standin listening on http://127.0.0.1:";
  // rfind from position 0 can only match at the start, so 0 means the line begins with the prefix.
  // What follows is the port chosen for "--port 0".
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const int port = std::stoi(line.substr(prefix.size()));

  httplib::Client client("127.0.0.1", port);
  auto unauthorised = client.Get("/api/posStore/selectStoreByAddress");
  ASSERT_TRUE(unauthorised);
  EXPECT_EQ(unauthorised->status, 401);

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(VelmoraStandinExecutable, RejectsBadArguments) {
  std::string exe = tabrix::testing::built_program("velmora-standin");
  // "--port" stands last here, so it has no value.
  for (const char* bad : {"--port", "--colour"}) {
    char* argv[] = {exe.data(), const_cast<char*>(bad), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 2) << bad;
  }
}

}  // namespace
