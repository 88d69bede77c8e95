#pragma once
// What is written from the option table: the --help text, the manual page
// (troff) and the bash and zsh completion scripts.

#include <string>

namespace mirovane::cli {

std::string HelpText();
std::string ManPage(const std::string& version);
std::string BashCompletion();
std::string ZshCompletion();

}  // namespace mirovane::cli
