#pragma once
// What the settings tests share besides the temporary folder: a scoped
// environment variable and a whole store's stored texts.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "support/temp_folder.h"

namespace mirovane::testing {

// Sets (or with nullopt unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every setting's stored text, to compare whole stores.
inline std::vector<std::string> StoredTexts(const Settings& s) {
    std::vector<std::string> texts;
    for (const SettingDef& def : SettingsCatalogue()) texts.push_back(def.name + "=" + s.StoredText(def.name));
    return texts;
}

}  // namespace mirovane::testing
