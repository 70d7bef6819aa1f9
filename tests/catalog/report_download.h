#pragma once
// One report's download job on a client logged in to the stand-in (a branch account), over a
// report database of its own: retry pauses are recorded instead of waited, and the requests'
// time-out can be cut short so a slow answer times out at once.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "api/curl_transport.h"
#include "reports/catalog/bulk_download.h"
#include "reports/catalog/report_catalog.h"
#include "standin/merchant.h"
#include "standin/standin_server.h"

namespace tabrix::testing {

// The real transport, whose requests' time-out a test may cut down so a slow answer times out at once.
class CappedTimeOutTransport : public api::HttpTransport {
 public:
  api::HttpResponse send(const api::HttpRequest& request) override {
    api::HttpRequest capped = request;
    capped.timeout = std::min(request.timeout, cap);
    return curl_.send(capped);
  }
  std::chrono::milliseconds cap{std::chrono::milliseconds::max()};

 private:
  api::CurlTransport curl_;
};

// One report: its stand-in, a logged-in client, the database and the report's download job.
class ReportDownload {
 public:
  ReportDownload(standin::StandinServer& standin, const std::filesystem::path& file, const char* label)
      : client_(api::ServiceSettings{standin.login_url(), standin::kDefaultClientCredential, {}}, make_transport()),
        database_(reports::open_report_database(file)),
        services_(reports::create_report_services(client_, *database_)) {
    client_.set_pause_function([this](std::chrono::milliseconds pause) { pauses_.push_back(pause); });
    client_.login(standin::kBranchUser, standin::kBranchPassword);
    for (auto& job : reports::bulk_download_jobs(services_))
      if (job.label == label) job_ = job;
  }
  bool has_job() const { return static_cast<bool>(job_.run); }

  // The run's error text, empty when the day came down.
  std::string run(const std::string& date) {
    try {
      job_.run(date, date, store::ProgressCallback(), {}, {});
    } catch (const std::exception& error) {
      return error.what();
    }
    return {};
  }
  bool marked(const char* marker_table, const std::string& date) {
    return database_
               ->query_value(std::string("SELECT COUNT(*) FROM ") + marker_table + " WHERE store_id = ? AND download_date = ?",
                             {client_.auth().store_id, date})
               .as_integer() > 0;
  }
  store::DatabaseManager& database() { return *database_; }
  std::string store_id() const { return client_.auth().store_id; }
  // Every request's time-out from now on (the endpoints' own when unset).
  void cap_time_out(std::chrono::milliseconds cap) { transport_->cap = cap; }
  std::vector<std::chrono::milliseconds>& pauses() { return pauses_; }

 private:
  std::unique_ptr<api::HttpTransport> make_transport() {
    auto transport = std::make_unique<CappedTimeOutTransport>();
    transport_ = transport.get();
    return transport;
  }

  CappedTimeOutTransport* transport_ = nullptr;
  api::ApiClient client_;
  std::unique_ptr<store::DatabaseManager> database_;
  reports::ReportServices services_;
  reports::BulkDownloadJob job_;
  std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace tabrix::testing
