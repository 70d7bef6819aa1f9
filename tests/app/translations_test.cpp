// Qt's own texts in Chinese: the buttons of the boxes that ask "点击'是'…" and the file dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/gui/translations.h"
#include "qt_test_app.h"

namespace tabrix::gui {
namespace {

TEST(ChineseTranslations, StandardButtonsAndFileDialogsSpeakChinese) {
  QApplication& app = testing::qt_app();
  // The translators must be in place before the box is created, because its buttons take their
  // texts then; a failed installation ends the test here.
  ASSERT_TRUE(install_chinese_translations(app, QCoreApplication::applicationDirPath()));

  QMessageBox box(QMessageBox::Question, QStringLiteral("导出"), QStringLiteral("点击'是'导出全部数据"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Only the start is compared, since a button text may carry a shortcut such as "(&Y)" after the
  // word.
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
  EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")));
  // translate() returns the source text when it finds no translation, so a different text proves
  // one was loaded.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "&Save"), QStringLiteral("&Save"));
}

}  // namespace
}  // namespace tabrix::gui
