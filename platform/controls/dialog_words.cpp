// A dialog in words, as a screen reader says it: the whole dialog when it opens, and the control
// that takes the focus, with its kind and state.
#include "platform/controls/controls.h"
#include "platform/controls/dialog.h"
#include "platform/system/announce.h"
#include "platform/system/crt.h"

#include <string>

namespace {

// The text on one line, its runs of spaces and line breaks one space.
std::u16string flat(const std::u16string& text) {
    std::u16string line;
    for (char16_t c : text) {
        const bool space = c == u' ' || c == u'\n' || c == u'\r';
        if (!space) {
            line += c;
        } else if (!line.empty() && line.back() != u' ') {
            line += u' ';
        }
    }
    if (!line.empty() && line.back() == u' ') {
        line.pop_back();
    }
    return line;
}

// Adds a text as a sentence of its own.
void addSentence(std::u16string& words, const std::u16string& text) {
    const std::u16string line = flat(text);
    if (line.empty()) {
        return;
    }
    if (!words.empty()) {
        const char16_t last = words.back();
        words += last == u'.' || last == u'?' || last == u'!' || last == u':' ? u" " : u". ";
    }
    words += line;
}

std::u16string listLine(HWND control, UINT lengthMessage, UINT textMessage, int index) {
    std::u16string line(static_cast<std::size_t>(SendMessageW(control, lengthMessage, index, 0)) + 1, u'\0');
    const LRESULT copied = SendMessageW(control, textMessage, index, reinterpret_cast<LPARAM>(line.data()));
    line.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return flat(line);
}

platform::ControlKind kindOf(HWND control) {
    return static_cast<platform::ControlKind>(SendMessageW(control, platform::ControlKindQuery, 0, 0));
}

// "label, kind, state": a label's closing full stop or colon gives way to the words after it.
std::u16string controlWords(HWND control) {
    using platform::ControlKind;
    std::u16string label = flat(platform::withoutPrefix(platform::windowText(control)));
    if (!label.empty() && (label.back() == u'.' || label.back() == u':')) {
        label.pop_back();
    }
    auto joined = [](std::u16string first, const std::u16string& rest) {
        return first.empty() ? rest : first + u", " + rest;
    };
    switch (kindOf(control)) {
    case ControlKind::PushButton:
        return joined(label, u"button");
    case ControlKind::RadioButton:
    case ControlKind::CheckBox: {
        const auto check = static_cast<UINT>(SendMessageW(control, BM_GETCHECK, 0, 0));
        const std::u16string state = check == BST_CHECKED         ? u"checked"
                                     : check == BST_INDETERMINATE ? u"partly checked"
                                                                  : u"not checked";
        return joined(label, kindOf(control) == ControlKind::RadioButton ? u"radio button, " + state
                                                                         : u"check box, " + state);
    }
    case ControlKind::ListBox: {
        const auto count = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        const auto row = static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
        if (count <= 0) {
            return u"list box, empty";
        }
        if (row < 0 || row >= count) {
            return u"list box, nothing selected";
        }
        const std::u16string place =
            platform::toUtf16(std::to_string(row + 1) + " of " + std::to_string(count));
        return joined(listLine(control, LB_GETTEXTLEN, LB_GETTEXT, row), u"list box, " + place);
    }
    case ControlKind::ComboBox: {
        const auto row = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
        return joined(row >= 0 ? listLine(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, row) : u"", u"combo box");
    }
    case ControlKind::Other:
        break;
    }
    return label;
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
        const ControlKind kind = kindOf(control);
        if (kind == ControlKind::RadioButton || kind == ControlKind::CheckBox) {
            addSentence(words, controlWords(control)); // a choice is said with its state
            continue;
        }
        addSentence(words, platform::windowText(control));
        const auto lines = static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < lines; ++i) {
            addSentence(words, listLine(control, LB_GETTEXTLEN, LB_GETTEXT, i));
        }
    }
    announce(words.c_str());
}

void platform::announceControl(HWND control) {
    if (control != nullptr && IsWindow(control)) {
        announce(controlWords(control).c_str());
    }
}
