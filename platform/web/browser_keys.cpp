#include "web/browser_keys.h"

#include "core/keys.h"

namespace platform::web {

namespace {

struct KeyName {
  std::string_view name;
  VirtualKey key;
};
// KeyboardEvent.key of the named keys, with the older names some browsers
// still give.
constexpr KeyName kKeyNames[] = {
    {"Escape", kKeyEscape}, {"Esc", kKeyEscape},         {"Backspace", kKeyBackspace},
    {"Tab", kKeyTab},       {"Enter", kKeyEnter},        {"Shift", kKeyShift},
    {"Control", kKeyControl}, {"Alt", kKeyAlt},          {" ", kKeySpace},
    {"Spacebar", kKeySpace}, {"ArrowLeft", kKeyLeft},    {"ArrowUp", kKeyUp},
    {"ArrowRight", kKeyRight}, {"ArrowDown", kKeyDown},  {"Left", kKeyLeft},
    {"Up", kKeyUp},         {"Right", kKeyRight},        {"Down", kKeyDown},
};

int VirtualKeyForName(std::string_view key) {
  for (const KeyName& named : kKeyNames) {
    if (named.name == key) return named.key;
  }
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + kKeyA;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  // F1..F12
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int number = 0;
    for (char digit : key.substr(1)) {
      if (digit < '0' || digit > '9') return -1;
      number = number * 10 + (digit - '0');
    }
    if (number >= 1 && number <= 12 && key[1] != '0') return kKeyF1 + number - 1;
  }
  return -1;
}

}  // namespace

int VirtualKeyForBrowser(int keyCode, std::string_view key) {
  // keyCode is the virtual-key number; which of them the programs can name
  // is the core's to say (BackendEvents).
  if (keyCode != 0) return keyCode;
  return VirtualKeyForName(key);
}

}  // namespace platform::web
