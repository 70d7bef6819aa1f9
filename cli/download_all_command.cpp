// `download all`: the missing days of every report for one range and store choice, report
// after report in the desktop program's order, one line per report.
#include <ostream>

#include "cli/command_table.h"
#include "cli/report_cli_support.h"
#include "reports/catalog/bulk_download.h"
#include "reports/catalog/report_catalog.h"

namespace tabrix::cli {

namespace {

// The separator is added only once text is non-empty: "A" and "B" with "、" give "A、B", and an
// empty list gives "".
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

}  // namespace

int run_download_all(CliSession& session, const std::vector<std::string>& args) {
  auto& out = session.io().out;
  auto& err = session.io().err;
  const DownloadStart start = start_download_command(session, args, {}, kDownloadAllHelp);
  // The start step has its own exit code for a refused command, and that code is passed on before
  // the database is opened.
  if (start.exit_code != kExitOk) return start.exit_code;
  const InterruptGuard interrupt_guard;
  try {
    auto database = open_session_database(session);
    const auto store_list = stores_to_download(session.client(), start.stores);
    reports::ReportServices services = reports::create_report_services(session.client(), *database);
    const std::vector<reports::BulkDownloadJob> jobs = reports::bulk_download_jobs(services);
    const bool terminal = progress_on_terminal(session);

    // These callbacks capture locals by reference, so they must not outlive this call.
    reports::BulkDownloadHooks hooks;
    // On a terminal each report draws its bar; otherwise only the reports' own lines are printed.
    hooks.job_progress = [&](const std::string&) {
      // Without a terminal the first two callbacks stay empty, but the third still reports Ctrl-C,
      // so a scripted run can be stopped too.
      return terminal ? progress_printer(session)
                      : store::ProgressCallback({}, {}, [] { return InterruptGuard::interrupted(); });
    };
    hooks.status = [&](const std::string& status) {
      // Other status texts are dropped, which leaves one line per completed report. The flush
      // makes that line visible at once when output goes to a pipe or file.
      if (status.ends_with("：完成")) {
        if (terminal) finish_progress(session);
        out << status << "\n" << std::flush;
      }
    };
    // A failed report gets its line here as it happens; the reasons are listed again on standard
    // error at the end.
    hooks.failed = [&](const std::string& prefix, const std::string&, const std::string& failure) {
      if (terminal) finish_progress(session);
      out << prefix << "：失败 " << failure << "\n" << std::flush;
    };
    const reports::BulkDownloadResult result =
        reports::run_bulk_download(jobs, start.range.from, start.range.to, store_list, hooks);

    // Tested before the failures, so an interrupted run exits with 130 even when some reports had
    // already failed; those are still listed.
    if (result.stopped) {
      if (terminal) finish_progress(session);
      err << "已停止下载：" << result.stopped_job << " 未下载完（已完成的店日已保存）";
      if (!result.not_run.empty()) err << "，未运行：" << joined(result.not_run, "、");
      err << "。\n";
      for (const std::string& failure : result.failures) err << "失败：" << failure << "\n";
      return kExitInterrupted;
    }
    // One failed report is enough for exit code 1, whatever the number of successes.
    if (!result.failures.empty()) {
      err << "全部下载结束：成功 " << result.successes << "，失败 " << result.failures.size() << "：\n";
      for (const std::string& failure : result.failures) err << failure << "\n";
      return kExitFailure;
    }
    out << "全部菜单数据已就绪（" << result.job_count << " 类）：" << start.range.from << " 至 " << start.range.to << "\n";
    return kExitOk;
  } catch (const api::ApiError& error) {
    err << "下载失败：" << error.what() << "\n";
  } catch (const std::exception& error) {
    err << "处理失败：" << error.what() << "\n";
  }
  // Both handlers end here; they differ only in the message prefix.
  return kExitFailure;
}

}  // namespace tabrix::cli
