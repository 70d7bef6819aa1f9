/*
 * Translates a document type code by scanning a fixed table for an exact match. Case counts, so
 * "s" does not match "S" and comes back unchanged.
 */
#include "reports/orders/sales_type.h"

#include <utility>

namespace tabrix::reports::orders {

std::string translate_sales_type(const std::string& code) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"S", "销售"},          {"V", "取消"},         {"R", "退货"},           {"W", "批发"},
      {"PR", "批发退货"},     {"PS", "批发销售"},    {"YDS", "预订销售"},     {"YDR", "预订退款"},
      {"YDSDS", "预约单代收"}, {"KDDS", "预约单跨店代收"}, {"FIN", "缴工本费"}, {"FOUT", "退工本费"},
      {"CP", "购买会员产品"}, {"1", "赊账还款"},     {"RGP", "礼品包"},       {"PRECP", "购买预付卡"},
      {"I", "收入"},          {"O", "支出"},
  };
  for (const auto& [known, name] : kNames) {
    if (code == known) return name;
  }
  return code;
}

}  // namespace tabrix::reports::orders
