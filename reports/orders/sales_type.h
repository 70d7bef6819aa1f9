#pragma once
// The names of the service's sales document type codes.
#include <string>

namespace tabrix::reports::orders {

// "S" -> "销售", "1" -> "赊账还款", …; an empty code gives empty text, an unknown code itself.
std::string translate_sales_type(const std::string& code);

}  // namespace tabrix::reports::orders
