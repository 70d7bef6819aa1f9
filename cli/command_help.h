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

// Downloads of the reports.
inline constexpr OptionHelp kDownloadOptions[] = {kRangeOption, kDownloadStoresOption, kForceOption};
inline constexpr CommandHelp kCategoryDownloadHelp{
    "download category", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「销售分类统计」缺失的日期。", kDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kItemSalesDownloadHelp{
    "download item-sales", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「商品销售统计」缺失的日期。", kDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kItemProfitDownloadHelp{
    "download item-profit", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「商品毛利统计」缺失的日期。", kDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kStoreProfitDownloadHelp{
    "download store-profit", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「店铺毛利统计」缺失的日期。登录店铺的下载遇到失败的日期会继续，结束时列出失败的日期并以 1 退出"
    "（下次重新下载）。",
    kDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kVendorPurchaseDownloadHelp{
    "download vendor-purchase", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「供应商进货汇总」缺失的日期。", kDownloadOptions, kDownloadNote};
inline constexpr OptionHelp kItemFlowDownloadOptions[] = {
    kRangeOption, kDownloadStoresOption, kForceOption,
    {"--order-type 类型", "CInReturn（门店进退货单，默认）、CIn、CReturn 或 COut；每种类型分别记录已下载日期"}};
inline constexpr CommandHelp kItemFlowDownloadHelp{
    "download item-flow",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--order-type CInReturn|CIn|CReturn|COut] [--stores all|ID,…] [--force]",
    "下载「商品货流统计」缺失的日期。", kItemFlowDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kOrderLinesDownloadHelp{
    "download order-lines", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「销售单明细」（销售单的商品行）缺失的日期，其中的供应商名称加入供应商列表。", kDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kOrdersDownloadHelp{
    "download orders", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「销售单列表」缺失的日期。", kDownloadOptions, kDownloadNote};
inline constexpr CommandHelp kPaymentsDownloadHelp{
    "download payments", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--force]",
    "下载「收银流水」缺失的日期（「收银统计」由它汇总而来）。", kDownloadOptions, kDownloadNote};

// Reports.
inline constexpr OptionHelp kCategoryReportOptions[] = {
    kRangeOption, kReportStoresOption, kDecimalsOption, {"--filter 分类名称", "只看这个分类（整名匹配）"},
    kCsvOption,   kXlsxOption,         kJsonOption,     kSeriesOption};
inline constexpr CommandHelp kCategoryReportHelp{
    "report category",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--decimals 位数] [--filter 分类名称] [--csv 文件] "
    "[--xlsx 文件] [--json | --series]",
    "输出「销售分类统计」：与界面导出相同的行和顺序，最后一行为总计。默认输出对齐的表格。", kCategoryReportOptions};
inline constexpr OptionHelp kItemReportOptions[] = {kRangeOption, kReportStoresOption, kDecimalsOption,
                                                   kItemCodeOption, kVendorOption,     kCsvOption,
                                                   kXlsxOption,     kJsonOption,       kSeriesOption};
inline constexpr CommandHelp kItemSalesReportHelp{
    "report item-sales",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--decimals 位数] [--item-code 商品编码] "
    "[--vendor 供应商] [--csv 文件] [--xlsx 文件] [--json | --series]",
    "输出「商品销售统计」：与界面「全部」导出相同，数据行从 1 编号，最后一行为总计。", kItemReportOptions};
inline constexpr CommandHelp kItemProfitReportHelp{
    "report item-profit",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--decimals 位数] [--item-code 商品编码] "
    "[--vendor 供应商] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「商品毛利统计」：每个商品编码一行，含毛利和毛利率，从 1 编号，最后一行为总计。",
    std::span(kItemReportOptions).first(8)};
inline constexpr OptionHelp kStoreProfitReportOptions[] = {kRangeOption, kReportStoresOption, kCsvOption, kXlsxOption,
                                                          kJsonOption};
inline constexpr CommandHelp kStoreProfitReportHelp{
    "report store-profit", "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「店铺毛利统计」：每个店铺一行（按销售额从高到低），最后一行为合计；金额固定两位小数。"
    "不带 --stores 时，总店账号看范围内已下载的全部店铺，分店只看本店。",
    kStoreProfitReportOptions};
inline constexpr OptionHelp kVendorPurchaseReportOptions[] = {kRangeOption, kReportStoresOption, kDecimalsOption,
                                                             kVendorOption, kCsvOption,          kXlsxOption,
                                                             kJsonOption};
inline constexpr CommandHelp kVendorPurchaseReportHelp{
    "report vendor-purchase",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--decimals 位数] [--vendor 供应商] [--csv 文件] "
    "[--xlsx 文件] [--json]",
    "输出「供应商进货汇总」（按出入库时间）：每个店铺和供应商一行，从 1 编号，最后一行为合计。",
    kVendorPurchaseReportOptions};
inline constexpr OptionHelp kItemFlowReportOptions[] = {
    kRangeOption,
    {"--order-type 类型", "必填：CInReturn（门店进退货单）、CIn（门店进货单）、CReturn（供应商退货）或 COut（普通出库单）"},
    kReportStoresOption,
    kDecimalsOption,
    kVendorOption,
    {"--search 文字", "条码、商品名称或货号中包含这段文字"},
    kCsvOption,
    kXlsxOption,
    kJsonOption};
inline constexpr CommandHelp kItemFlowReportHelp{
    "report item-flow",
    "--from YYYY-MM-DD --to YYYY-MM-DD --order-type CInReturn|CIn|CReturn|COut [--stores all|ID,…] "
    "[--decimals 位数] [--vendor 供应商] [--search 文字] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「商品货流统计」：每个店铺和商品一行，从 1 编号，最后一行为合计。", kItemFlowReportOptions};
inline constexpr OptionHelp kReconcileOptions[] = {
    kRangeOption,
    {"--order-type 类型", "CInReturn（默认）、CIn 或 CReturn；普通出库单（COut）无法对账"},
    kReportStoresOption,
    kVendorOption,
    {"--csv 文件", "写成与界面相同的两段式对账文件（GB 18030 编码）"},
    {"--json", "输出 {\"days\": […], \"vendors\": […]}，键为文件的表头"}};
inline constexpr CommandHelp kReconcileReportHelp{
    "report reconcile",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--order-type CInReturn|CIn|CReturn] [--stores all|ID,…] [--vendor 供应商] "
    "[--csv 文件 | --json]",
    "按天核对商品货流与供应商进货汇总：按店铺×日期和店铺×日期×供应商列出数量或金额不一致的行，"
    "每段一张表；没有差异时显示「无差异」。",
    kReconcileOptions};
inline constexpr OptionHelp kOrderLinesReportOptions[] = {
    kRangeOption,
    kReportStoresOption,
    {"--sales-no 单号", "只看这张销售单"},
    {"--item-code 商品编码", "只看这个商品编码"},
    {"--vendor 供应商", "只看这个供应商"},
    {"--category 分类名称", "只看这个分类（不论它以哪个分类编号保存）"},
    kCsvOption,
    kXlsxOption,
    kJsonOption};
inline constexpr CommandHelp kOrderLinesReportHelp{
    "report order-lines",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--sales-no 单号] [--item-code 商品编码] "
    "[--vendor 供应商] [--category 分类名称] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「销售单明细」的全部匹配行，与界面「全部」导出相同（「序号」在最后，从 1 编号）。每个筛选都按整值匹配。",
    kOrderLinesReportOptions};
inline constexpr OptionHelp kOrdersReportOptions[] = {
    kRangeOption,
    kReportStoresOption,
    {"--sales-no 单号", "只看这张销售单（整值匹配）"},
    {"--member-card 卡号", "只看这张会员卡（整值匹配）"},
    {"--payment 文字", "付款方式中包含这段文字（% 和 _ 按字面匹配）"},
    kCsvOption,
    kXlsxOption,
    kJsonOption};
inline constexpr CommandHelp kOrdersReportHelp{
    "report orders",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--sales-no 单号] [--member-card 卡号] "
    "[--payment 文字] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「销售单列表」的全部匹配单据，与界面「全部」导出相同（「序号」在最后，从 1 编号，无合计行）。",
    kOrdersReportOptions};
inline constexpr OptionHelp kPaymentsReportOptions[] = {
    kRangeOption,
    kReportStoresOption,
    {"--sales-no 单号", "只看这张销售单"},
    {"--pay-name 付款方式", "只看这种付款方式"},
    {"--posid 收银机号", "只看这台收银机"},
    {"--cashier 收银员", "只看这位收银员"},
    kCsvOption,
    kXlsxOption,
    kJsonOption};
inline constexpr CommandHelp kPaymentsReportHelp{
    "report payments",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--sales-no 单号] [--pay-name 付款方式] "
    "[--posid 收银机号] [--cashier 收银员] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「收银流水」的全部匹配行，与界面「全部」导出相同（从 1 编号，无合计行）。", kPaymentsReportOptions};
inline constexpr OptionHelp kPaymentStatisticsOptions[] = {
    kRangeOption,
    kReportStoresOption,
    kDecimalsOption,
    {"--group-by 方式", "pay_name（默认，按付款方式）、sales_type、cashier_pay、daily、daily_pay_name 或 posid"},
    {"--pay-name 付款方式", "只看这种付款方式"},
    {"--sales-type 类型编码", "只看这种销售类型"},
    {"--cashier 收银员", "只看这位收银员"},
    {"--posid 收银机号", "只看这台收银机"},
    kCsvOption,
    kXlsxOption,
    kJsonOption};
inline constexpr CommandHelp kPaymentStatisticsReportHelp{
    "report payment-stats",
    "--from YYYY-MM-DD --to YYYY-MM-DD [--stores all|ID,…] [--decimals 位数] "
    "[--group-by pay_name|sales_type|cashier_pay|daily|daily_pay_name|posid] [--pay-name 付款方式] "
    "[--sales-type 类型编码] [--cashier 收银员] [--posid 收银机号] [--csv 文件] [--xlsx 文件] [--json]",
    "输出「收银统计」：按所选方式分组的全部行和合计行（由已下载的收银流水汇总，先运行 download payments）。",
    kPaymentStatisticsOptions};

}  // namespace tabrix::cli
