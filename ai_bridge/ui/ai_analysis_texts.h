#pragma once
// The fixed texts of the AI analysis page: guide, connector parameters, unsupported notes.
#include <QString>

#include "ai_bridge/bridge_config.h"

namespace tabrix::bridge::ui {

QString supported_tip_text();
QString unsupported_tip_text();
QString supported_guide_text(const BridgeConfig& config);
QString unsupported_guide_text(const QString& reason);
// "【豆包自定义连接器 · HTTP】" … ending with a line end.
QString connector_text(const BridgeConfig& config);
// "桥状态：运行中  ·  " + the MCP address.
QString running_status_text(const BridgeConfig& config);
// The reason the bridge cannot run: parts joined by "；", or "当前环境无法运行 MCP 桥".
QString unsupported_reason(const QString& found_version, const QString& needed_version,
                           const QStringList& missing_components);

}  // namespace tabrix::bridge::ui
