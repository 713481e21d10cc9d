// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// The data table is handled as its text box would hold it on the desktop this
// tool comes from: UTF-8 with CR LF line ends. Qt's multi-line editors store
// "\n" instead. These two convert at the widget boundary, and only there.

// The editor's text ("\n" line ends) as table text: every "\n" becomes CR LF.
std::string BoxToTableText(std::string_view boxText);

// Table text as editor text: every CR LF becomes "\n". A lone CR or LF stays
// as it is (the editor shows either as a line break).
std::string TableToBoxText(std::string_view tableText);

}  // namespace kalvory
