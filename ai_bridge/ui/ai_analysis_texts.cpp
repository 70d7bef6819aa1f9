/*
 * Composes the Chinese wording of the analysis page as plain strings, without touching widgets or
 * keeping state. The texts for a working bridge read the address and auth code from the
 * BridgeConfig passed in on each call, so a changed configuration needs a fresh call. Where the
 * bridge cannot run, unsupported_reason builds a sentence that fits the reason slot of
 * unsupported_guide_text.
 */
#include "ai_bridge/ui/ai_analysis_texts.h"

#include <QStringList>

#include "app/gui/qt_text.h"

namespace tabrix::bridge::ui {

using gui::q;

QString supported_tip_text() {
  return QStringLiteral(
      "本工具不提供 AI 对话框。推荐：本页下载全部菜单数据 → 启动本机 MCP 桥 → 在豆包用 HTTP 连上后提问。数字只来自本机 SQLite。");
}

QString unsupported_tip_text() {
  return QStringLiteral(
      "本环境不支持「本机 MCP 桥」（Windows 7 绿色版通常如此）。本页仍可「下载全部菜单数据」补齐本地库。"
      "若要在豆包里用 MCP 追问，请下载下方 Windows 10 版报表工具。");
}

// The result contains the auth code in plain text, so handle it with the same care as the code
// itself.
QString supported_guide_text(const BridgeConfig& config) {
  QStringList lines = {
      QStringLiteral("【推荐】本机 MCP 连本地库（可反复追问，能力最强）"),
      QString(),
      QStringLiteral("1. 选择店铺与日期，点「下载全部菜单数据」（按各菜单「下载缺失」逻辑补齐本地库；也可仍到各菜单单独下载）。"),
      QStringLiteral("2. 本页点「启动 MCP 桥」，状态变为运行中。"),
      QStringLiteral("3. 点「复制豆包连接参数」，在豆包工作桌面 → 自定义插件 / MCP："),
      QStringLiteral("   · 传输类型：HTTP"),
      QStringLiteral("   · URL：") + q(mcp_url(config)),
      QStringLiteral("   · Header：Authorization: Bearer ") + q(config.auth_code),
      QStringLiteral("4. 建议同时导入技能目录 skills/velmora-report-ai（约束先取数再回答）。"),
      QStringLiteral("5. 在豆包提问，例如："),
      QStringLiteral("   · 「先看覆盖，再总结本月销售分类」"),
      QStringLiteral("   · 「滞销 TOP10」"),
      QStringLiteral("   · 「支付结构有没有异常」"),
      QStringLiteral("   · 「进货和货流对一下账」"),
      QStringLiteral("6. 单店可省略店名；多店请说清店名或让模型先 list_local_stores。"),
      QString(),
      QStringLiteral("【说明】演示原型仅示意能力，不是内置聊天。数字禁止模型瞎编。"),
  };
  // Empty entries become blank lines between the sections; no line end follows the last line.
  return lines.join('\n');
}

// The reason is inserted unchanged, so an empty one leaves its label with nothing behind it.
QString unsupported_guide_text(const QString& reason) {
  QStringList lines = {
      QStringLiteral("【本系统不支持本机 MCP 桥】"),
      QString(),
      QStringLiteral("已自动检测：") + reason,
      QString(),
      QStringLiteral("Windows 7 绿色版通常如此：它无法带上 MCP 桥所需的组件。"),
      QString(),
      QStringLiteral("【推荐】请下载 Windows 10 版报表工具（含 MCP）"),
      QStringLiteral("· 点上方「打开下载地址」，或「复制下载链接」后在浏览器打开"),
      QStringLiteral("· 解压后在 Win10/11 电脑运行，下载数据并启动 MCP 桥，再在豆包中连接分析"),
      QString(),
      QStringLiteral("【本页仍可用】"),
      QStringLiteral("1. 选择店铺与日期，点「下载全部菜单数据」，把本地库补齐。"),
      QStringLiteral("2. 也可到各报表菜单单独「下载缺失并刷新」。"),
      QString(),
      QStringLiteral("【说明】演示原型仅示意能力，不是内置聊天。数字禁止模型瞎编。"),
  };
  return lines.join('\n');
}

QString connector_text(const BridgeConfig& config) {
  QStringList lines = {
      QStringLiteral("【豆包自定义连接器 · HTTP】"),
      QStringLiteral("传输类型: HTTP"),
      QStringLiteral("URL: ") + q(mcp_url(config)),
      QStringLiteral("Authorization: Bearer ") + q(config.auth_code),
      QStringLiteral("Health: ") + q(health_url(config)),
      QStringLiteral("Transport: streamable-http"),
      QString(),
      QStringLiteral("使用前请先在本页「启动 MCP 桥」。"),
      QStringLiteral("保存后若提示失败：到连接器列表点「重新启动」。"),
  };
  // join() puts line ends only between entries, so the closing one promised in the header is added
  // here.
  return lines.join('\n') + '\n';
}

QString running_status_text(const BridgeConfig& config) {
  return QStringLiteral("桥状态：运行中  ·  ") + q(mcp_url(config));
}

// An empty found_version means the version is not a cause, and needed_version is then ignored.
// With both causes present, the version part comes first and "；" separates the two.
QString unsupported_reason(const QString& found_version, const QString& needed_version,
                           const QStringList& missing_components) {
  QStringList parts;
  if (!found_version.isEmpty()) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside found_version would
    // stay as it is.
    parts << QStringLiteral("运行环境版本过旧（当前 %1，需要 %2 或更高）").arg(found_version, needed_version);
  }
  if (!missing_components.isEmpty()) {
    parts << QStringLiteral("缺少依赖包：") + missing_components.join(QStringLiteral("、")) +
                 QStringLiteral("（请用带这些组件的构建重新打包程序）");
  }
  // Neither cause given: a general sentence keeps the result from being empty.
  if (parts.isEmpty()) return QStringLiteral("当前环境无法运行 MCP 桥");
  return parts.join(QStringLiteral("；"));
}

}  // namespace tabrix::bridge::ui
