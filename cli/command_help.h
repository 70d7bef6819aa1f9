#pragma once
// The help of every tabrix-cli command: one CommandHelp per command or report (its words, the
// rest of its usage line, what it does, its options). `--help` and `-h` print it; a wrong
// command line prints its usage line. Options keep their names; everything else is Chinese.
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace tabrix::cli {

struct OptionHelp {
  std::string_view name;     // as typed, e.g. "--csv 文件"
  std::string_view meaning;
};

struct CommandHelp {
  std::string_view command;  // the words after "tabrix-cli", e.g. "report category"
  std::string_view usage;    // the rest of the usage line
  std::string_view about;    // what it does (may span lines)
  std::span<const OptionHelp> options;  // "-h, --help" follows them
  std::string_view note = {};           // printed after the options
};

// "用法: tabrix-cli report category --from …" and a line naming the --help command.
std::string usage_text(const CommandHelp& help);
// The usage line, what the command does and its options, aligned.
void print_help(std::ostream& out, const CommandHelp& help);
// True when any argument is "--help" or "-h".
bool wants_help(std::span<const std::string> args);

// Options several commands share.
inline constexpr OptionHelp kRangeOption{"--from 日期 --to 日期", "日期范围 YYYY-MM-DD，含首尾两天"};
inline constexpr OptionHelp kDownloadStoresOption{
    "--stores all|ID,…", "all 为总店账号下的全部店铺，或以逗号分隔的店铺ID；省略时为登录的店铺"};
inline constexpr OptionHelp kForceOption{"--force", "范围内每一天都重新下载（不看已下载标记）"};
inline constexpr OptionHelp kReportStoresOption{
    "--stores all|ID,…",
    "all 为全部店铺（需要登录）；店铺ID 只读本地数据库，无需登录和网络；省略时为登录的店铺"};
inline constexpr OptionHelp kDecimalsOption{"--decimals 位数", "小数位 0 到 6，默认 3"};
inline constexpr OptionHelp kCsvOption{"--csv 文件", "写成与界面「导出CSV」相同的 CSV 文件（GB 18030 编码）"};
inline constexpr OptionHelp kXlsxOption{"--xlsx 文件", "把同样的行写成 Excel 工作簿（金额为数字单元格）"};
inline constexpr OptionHelp kJsonOption{"--json", "输出 JSON 数组，每行一个对象，键为表头（按列顺序）"};
inline constexpr OptionHelp kSeriesOption{
    "--series", "输出每天的报表合计 {\"YYYY-MM-DD\": 数值, …}，不能与 --json、--csv、--xlsx 同用"};
inline constexpr OptionHelp kVendorOption{"--vendor 供应商", "只看这个供应商（整名匹配）"};
inline constexpr OptionHelp kItemCodeOption{"--item-code 商品编码", "只看这个商品编码"};

inline constexpr std::string_view kDownloadNote =
    "终端上显示一行进度条；Ctrl-C 在下一个店日之前停止，已完成的店日保留，下次只下载其余部分。\n"
    "当天的数据每次都重新下载。";

// Top-level commands.
inline constexpr OptionHelp kLoginOptions[] = {
    {"--user 账号", "商家登录的账号"},
    {"--employee 商家账号:员工编号", "员工登录"},
};
inline constexpr CommandHelp kLoginHelp{
    "login", "--user 账号 | --employee 商家账号:员工编号",
    "登录并像登录窗口一样保存账号信息，然后显示当前店铺。密码从标准输入读取，在终端上不回显地提示输入。",
    kLoginOptions};
inline constexpr CommandHelp kStoresHelp{
    "stores", "", "用保存的账号登录，列出总店账号下的全部店铺，每行一个：店铺ID、名称、系统编码（以制表符分隔）。", {}};
inline constexpr OptionHelp kExportStockOptions[] = {
    kDownloadStoresOption,
    {"--with-zero", "也导出库存为零的商品"},
    {"--csv 文件", "导出的 UTF-8 CSV 文件（必填）"},
};
inline constexpr CommandHelp kExportStockHelp{
    "export stock", "[--stores all|ID,…] [--with-zero] --csv 文件",
    "把所选店铺的当前库存合并导出到一个文件，与「下载报表」页面相同。某个店铺失败时在标准错误列出，"
    "退出码为 1（文件包含其余店铺）；Ctrl-C 在当前页之后停止，不写文件。",
    kExportStockOptions};
inline constexpr OptionHelp kDownloadAllOptions[] = {kRangeOption, kDownloadStoresOption};
inline constexpr CommandHelp kDownloadAllHelp{
    "download all", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…]",
    "按桌面程序的顺序依次下载每个报表的缺失日期，每个报表一行结果。某个报表失败不影响其他报表，"
    "最后在标准错误列出失败项，退出码为 1。",
    kDownloadAllOptions, kDownloadNote};

}  // namespace tabrix::cli
