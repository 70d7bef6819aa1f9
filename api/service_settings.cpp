/*
 * Turns the JSON settings file in the data folder into a ServiceSettings. A file that is there but
 * cannot be opened, parsed as an object or read as text values throws instead of passing for an
 * empty one.
 */
#include "api/service_settings.h"

#include <fstream>
#include <sstream>

#include "api/api_client.h"
#include "common/json_depth.h"

namespace tabrix::api {
namespace {
// A missing key and an explicit null both give "", while a number such as 5 throws, since nothing
// is converted to text.
std::string text_setting(const Json& settings, const char* key, const std::filesystem::path& file) {
  const auto it = settings.find(key);
  if (it == settings.end() || it->is_null()) return "";
  if (!it->is_string()) {
    throw ApiError("服务设置文件 " + file.string() + " 中的 " + key + " 必须是文本。");
  }
  return it->get<std::string>();
}
}  // namespace

ServiceSettings ServiceSettings::load(const std::filesystem::path& data_dir) {
  ServiceSettings settings;
  // Set before the existence test, so even empty settings carry the path.
  settings.source_file = data_dir / "service.config.json";
  std::error_code error;
  // With the error_code overload a failed lookup returns false instead of throwing, and so counts
  // as a missing file.
  if (!std::filesystem::exists(settings.source_file, error)) return settings;

  std::ifstream in(settings.source_file, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // A failed open leaves its mark on the stream, so this one test after the copy catches it.
  if (!in) throw ApiError("无法读取服务设置文件 " + settings.source_file.string() + "。");
  const Json parsed = parse_outside_json(content.str());
  if (parsed.is_discarded() || !parsed.is_object()) {
    throw ApiError("服务设置文件 " + settings.source_file.string() + " 不是有效的JSON对象，请检查其内容。");
  }
  settings.login_url = text_setting(parsed, "loginUrl", settings.source_file);
  settings.client_credential = text_setting(parsed, "clientCredential", settings.source_file);
  return settings;
}

}  // namespace tabrix::api
