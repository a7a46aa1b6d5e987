#pragma once
// The shared check that a window is readable: every visible label or button shows its whole
// text, no two visible controls of one container overlap, no visible control reaches past its
// container's edge, and no toolbar hides tools in its overflow menu.
//
//   w.show();
//   EXPECT_READABLE(&w);                        // fails listing each problem
//   LayoutCheck::screenshot(&w, "frmEditFiltros");   // PNG under $VELTRIX_SCREENSHOTS, if set
//
// A panel that covers a sibling whole and paints its background (a start panel over a form)
// hides that sibling: it is not an overlap, and what it hides is not checked. A widget with a
// mask (QWidget::setMask) lies only where its mask is.
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

class QWidget;

namespace LayoutCheck {

// One line per problem found in `window` (empty when it is readable).
QStringList problems(const QWidget* window);

// For EXPECT_TRUE / ASSERT_TRUE: the problems as the failure message.
::testing::AssertionResult readable(const QWidget* window);

// Saves what the window shows as $VELTRIX_SCREENSHOTS/<name>.png and gives the path; nothing
// (an empty path) when the variable is not set.
QString screenshot(QWidget* window, const QString& name);

} // namespace LayoutCheck

#define EXPECT_READABLE(window) EXPECT_TRUE(::LayoutCheck::readable(window))
#define ASSERT_READABLE(window) ASSERT_TRUE(::LayoutCheck::readable(window))
