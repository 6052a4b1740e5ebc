// A dialog in words, as a screen reader says it when the dialog opens.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/system/announce.h"

#include <string>

namespace {

// Adds a text as a sentence of its own, its line breaks as spaces.
void addSentence(std::u16string& words, const std::u16string& text) {
    std::u16string flat;
    for (char16_t c : text) {
        const bool space = c == u' ' || c == u'\n' || c == u'\r';
        if (!space) {
            flat += c;
        } else if (!flat.empty() && flat.back() != u' ') {
            flat += u' ';
        }
    }
    if (!flat.empty() && flat.back() == u' ') {
        flat.pop_back();
    }
    if (flat.empty()) {
        return;
    }
    if (!words.empty()) {
        const char16_t last = words.back();
        words += last == u'.' || last == u'?' || last == u'!' || last == u':' ? u" " : u". ";
    }
    words += flat;
}

} // namespace

void platform::announceDialog(HWND dialog) {
    std::u16string words;
    addSentence(words, platform::windowText(dialog));
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        if (!IsWindowVisible(control)) {
            continue;
        }
        addSentence(words, platform::windowText(control));
        const auto lines = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < lines; ++i) {
            std::u16string line(static_cast<std::size_t>(SendMessageW(control, LB_GETTEXTLEN, i, 0)) + 1,
                                u'\0');
            line.resize(static_cast<std::size_t>(
                SendMessageW(control, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()))));
            addSentence(words, line);
        }
    }
    announce(words.c_str());
}
