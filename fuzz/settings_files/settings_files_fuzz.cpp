// The settings and credentials files a user (or a damaged disk) may leave in the data folder:
// the first byte picks the reader, the rest is the file. Each reader gives its documented
// outcome (settings, defaults, nothing or its own error), never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ai_bridge/bridge_config.h"
#include "api/api_client.h"
#include "api/service_settings.h"
#include "app/credentials/config_manager.h"
#include "app/credentials/password_protector.h"
#include "fuzz_support.h"

using namespace tabrix;
namespace fs = std::filesystem;

namespace {

fs::path work_dir;

void write_file(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_log();
  char pattern[] = "/tmp/tabrix-fuzz-settings-XXXXXX";
  work_dir = ::mkdtemp(pattern);
  // The key of the saved password lives under the user's config folder: keep it in ours.
  ::setenv("XDG_CONFIG_HOME", (work_dir / "config").c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(work_dir, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      write_file(work_dir / "service.config.json", file);
      try {
        (void)api::ServiceSettings::load(work_dir);
      } catch (const api::ApiError&) {
      }
      break;
    }
    case 1: {
      fs::path path = work_dir / "ai_bridge" / "bridge.config.json";
      write_file(path, file);
      try {
        bridge::BridgeConfig config = bridge::load_config(path, work_dir);
        (void)bridge::mcp_url(config);
        (void)bridge::health_url(config);
        if (!config.sqlite_path.is_absolute()) __builtin_trap();
      } catch (const bridge::ConfigError&) {
      }
      break;
    }
    case 2: {
      fs::path path = work_dir / "user_config.json";
      write_file(path, file);
      app::ConfigManager manager(path, std::make_shared<app::KeyFileProtector>(work_dir / "config" / "tabrix"));
      (void)manager.load_credentials();
      std::string mode = manager.load_login_mode();
      if (mode != "merchant" && mode != "employee") __builtin_trap();
      break;
    }
  }
  return 0;
}
