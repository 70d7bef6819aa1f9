// `stores`: the head store's stores, one per line: id, name, system code (tab-separated).
#include <ostream>

#include "cli/command_table.h"

namespace tabrix::cli {
namespace {
// Logs in, fetches the store list and prints three tab-separated fields per store. A missing or
// null field becomes empty text, so the columns keep their places, and a number such as 17 is
// printed as its JSON text.
std::string field(const api::StoreRecord& store, const char* key) {
  const auto it = store.find(key);
  if (it == store.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}
}  // namespace

int run_stores(CliSession& session, const std::vector<std::string>& args) {
  CliIo& io = session.io();
  if (!args.empty()) {
    io.err << "多余的参数：" << args.front() << "\n" << usage_text(kStoresHelp) << "\n";
    return kExitUsage;
  }
  if (!session.login_with_saved_credentials()) return kExitFailure;
  try {
    // The list is fetched once before the loop, so a failed fetch prints no rows.
    for (const auto& store : session.client().fetch_store_list()) {
      io.out << field(store, "id") << "\t" << field(store, "storeName") << "\t" << field(store, "storeSysCode") << "\n";
    }
    return kExitOk;
  } catch (const api::ApiError& error) {
    io.err << error.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace tabrix::cli
