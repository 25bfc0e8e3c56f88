/*
 * Turns a CLI11 command tree into two texts: roff subsections for a manual page and a bash
 * completion script. Both go depth first through visibleCommands, so a command it filters out
 * vanishes from both along with everything under it. manCommand writes to the stream as it goes,
 * while completeCommand gathers case arms in one Completion that the whole recursion shares, and
 * writeBashCompletion then wraps them in shell functions. addManualCommand hooks both writers to a
 * subcommand whose callback walks the tree at parse time, so commands registered later are covered
 * too.
 */
#include "tools/manual.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace vga13::cli {

namespace {

// The usage line CLI11 prints, without its label.
struct UsageFormatter : CLI::Formatter {
  std::string usage(const CLI::App& app, const std::string& path) const {
    std::string line = make_usage(&app, path);
    const std::string label = "Usage: ";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The trailing newlines go as well because manCommand puts the text on a single .B request
    // line.
    if (line.rfind(label, 0) == 0) line.erase(0, label.size());
    while (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
};

std::vector<const CLI::App*> visibleCommands(const CLI::App& app) {
  // An empty group is how CLI11 hides a command from help; addManualCommand gives its own command
  // one, which keeps it out of both outputs.
  return app.get_subcommands([](const CLI::App* c) { return !c->get_group().empty() && !c->get_disabled(); });
}

bool isHelp(const CLI::Option* o) {
  for (const std::string& n : o->get_lnames())
    if (n == "help" || n == "help-all") return true;
  return false;
}

// The value an option takes, as its help names it ("CPU" of
// "CPU:{native,real16}"); empty for a flag.
std::string valueName(const CLI::Option* o) {
  if (o->get_type_size() == 0) return "";
  std::string name = o->get_type_name();
  // Without a colon find returns npos, and substr then keeps the whole name.
  return name.substr(0, name.find(':'));
}

// The choices of an option's value ("{a,b,c}" in its type name), if any.
std::vector<std::string> choices(const CLI::Option* o) {
  const std::string type = o->get_type_name();
  const size_t open = type.find('{');
  const size_t close = type.find('}', open);
  std::vector<std::string> out;
  if (open == std::string::npos || close == std::string::npos) return out;
  std::string item;
  // The loop runs up to and including the closing brace so that the last item is flushed too:
  // "CPU:{native,real16}" pushes "native" at the comma and "real16" at the brace.
  for (size_t i = open + 1; i <= close; ++i) {
    if (type[i] == ',' || i == close) {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += type[i];
    }
  }
  return out;
}

// Text for roff: backslashes escaped, the hyphens of a word that starts
// with one minus signs (options and negative numbers copy as typed;
// "16-bit" keeps its hyphen), a line's leading dot or quote kept from being
// read as a request.
std::string roff(const std::string& text) {
  std::string out;
  // Starting from a newline makes the first character count as the start of a line, so ".5"
  // becomes "\&.5".
  char prev = '\n';
  bool option = false;
  for (char c : text) {
    if (prev == '\n' && (c == '.' || c == '\'')) out += "\\&";
    // The flag is updated before the character is written, so the hyphen that sets it is already
    // escaped, and so are later ones in the same word: "--help-all" gives "\-\-help\-all". In
    // "16-bit" the hyphen follows a digit and stays plain.
    if (std::isspace(static_cast<unsigned char>(c))) option = false;
    else if (c == '-' && !std::isalnum(static_cast<unsigned char>(prev))) option = true;
    if (c == '\\') out += "\\e";
    else if (c == '-' && option) out += "\\-";
    else out += c;
    prev = c;
  }
  return out;
}

std::string optionNames(const CLI::Option* o) {
  std::string names;
  for (const std::string& s : o->get_snames()) names += (names.empty() ? "" : ", ") + ("\\fB\\-" + s + "\\fR");
  // Long names pass through roff because they can hold inner hyphens: -o with --out-dir gives
  // "\fB\-o\fR, \fB\-\-out\-dir\fR".
  for (const std::string& l : o->get_lnames())
    names += (names.empty() ? "" : ", ") + ("\\fB" + roff("--" + l) + "\\fR");
  return names;
}

void manCommand(const CLI::App& app, const std::string& path, std::ostream& out) {
  out << ".SS \"" << roff(path) << "\"\n";
  std::string about = app.get_description();
  // The description is set as a sentence, with a capital here and a full stop on the next line, so
  // it should be registered without a final stop. The cast matters because toupper is undefined
  // for negative char values.
  if (!about.empty()) about[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(about[0])));
  out << ".B " << roff(UsageFormatter().usage(app, path)) << "\n.PP\n" << roff(about) << ".\n";
  for (const CLI::Option* o : app.get_options([](const CLI::Option* p) { return p->get_positional(); }))
    out << ".TP\n\\fI" << roff(o->get_name()) << "\\fR\n" << roff(o->get_description()) << "\n";
  for (const CLI::Option* o : app.get_options([](const CLI::Option* p) { return p->nonpositional(); })) {
    if (isHelp(o)) continue;
    out << ".TP\n" << optionNames(o);
    if (const std::string v = valueName(o); !v.empty()) out << " \\fI" << roff(v) << "\\fR";
    out << "\n" << roff(o->get_description()) << "\n";
  }
  if (const std::string footer = app.get_footer(); !footer.empty()) out << ".PP\n" << roff(footer) << "\n";
  for (const CLI::App* sub : visibleCommands(app)) manCommand(*sub, path + " " + sub->get_name(), out);
}

// A bash word list in single quotes.
std::string words(const std::vector<std::string>& list) {
  // The single quotes make the list one shell word, and the script later splits it at blanks, so
  // an entry must hold neither a quote nor a blank. An empty list gives '', which the script reads
  // as nothing to offer.
  std::string out;
  for (const std::string& w : list) out += (out.empty() ? "" : " ") + w;
  return "'" + out + "'";
}

// Each string holds finished case arms for one generated function: one arm per command in the
// first two, one per long name of a value-taking option in the third.
struct Completion {
  std::string subcommands, options, values;
};

// Here path leaves out the program name, unlike in manCommand, because the script builds its path
// from the words after it; the root command's key is ''.
void completeCommand(const CLI::App& app, const std::string& path, Completion& c) {
  std::vector<std::string> subs, opts;
  for (const CLI::App* sub : visibleCommands(app)) subs.push_back(sub->get_name());
  for (const CLI::Option* o : app.get_options([](const CLI::Option* p) { return p->nonpositional(); })) {
    for (const std::string& l : o->get_lnames()) opts.push_back("--" + l);
    for (const std::string& s : o->get_snames()) opts.push_back("-" + s);
    const std::string v = valueName(o);
    if (v.empty()) continue;
    std::vector<std::string> values = choices(o);
    // Listed choices win over the markers. words() has already quoted the choices, so only a
    // marker gets its quotes on the next line.
    std::string what = values.empty() ? (v == "FILE" ? "@file" : v == "DIR" ? "@dir" : "@any") : words(values);
    if (values.empty()) what = "'" + what + "'";
    // The key must equal "$1 $2" in the script. For the root command path is empty and the key
    // starts with a blank, as in ' --cpu', which is just what an empty $1 produces.
    for (const std::string& l : o->get_lnames()) c.values += "    '" + path + " --" + l + "') echo " + what + " ;;\n";
  }
  c.subcommands += "    '" + path + "') echo " + words(subs) + " ;;\n";
  c.options += "    '" + path + "') echo " + words(opts) + " ;;\n";
  for (const CLI::App* sub : visibleCommands(app))
    completeCommand(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), c);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern cannot
  // loop forever. The pattern must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

void writeManCommands(const CLI::App& app, std::ostream& out) {
  for (const CLI::App* sub : visibleCommands(app)) manCommand(*sub, app.get_name() + " " + sub->get_name(), out);
}

void writeBashCompletion(const CLI::App& app, std::ostream& out) {
  Completion c;
  completeCommand(app, "", c);
  const std::string& n = app.get_name();
  // The name becomes part of the shell function names, so it must be valid there. In the main
  // function a word extends path only if it is a subcommand of the path so far; a preceding option
  // that takes a value is answered before options and subcommands are considered.
  out << "# bash completion for " << n << ", written by `" << n << " manual bash` from its commands.\n"
      << "_" << n << "_subcommands() {\n  case $1 in\n"
      << c.subcommands << "  esac\n}\n"
      << "_" << n << "_options() {\n  case $1 in\n"
      << c.options << "  esac\n}\n"
      << "# What an option's value is: its choices, @file, @dir, or @any; nothing for a flag.\n"
      << "_" << n << "_values() {\n  case \"$1 $2\" in\n"
      << c.values << "  esac\n}\n"
      << replaceAll(R"sh(_@N@() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} path='' i subs values
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in -*) continue ;; esac
    subs=" $(_@N@_subcommands "$path") "
    if [[ $subs == *" ${COMP_WORDS[i]} "* ]]; then path=${path:+$path }${COMP_WORDS[i]}; fi
  done
  if [[ $prev == -* ]]; then
    values=$(_@N@_values "$path" "$prev")
    case $values in
      '') ;;
      @file) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return ;;
      @dir) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
      @any) COMPREPLY=(); return ;;
      *) mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur"); return ;;
    esac
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_@N@_options "$path")" -- "$cur")
    return
  fi
  subs=$(_@N@_subcommands "$path")
  if [[ -n $subs ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$subs" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -o filenames -F _@N@ @N@
)sh",
                    "@N@", n);
}

void addManualCommand(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand("manual", "write the manual page's commands (man) or the bash completion (bash)");
  cmd->group("");  // for the build, not listed
  // Parsing fills this string after the function has returned, so it lives on the heap, and the
  // callback's copy of the pointer keeps it alive as long as the command.
  auto format = std::make_shared<std::string>();
  cmd->add_option("FORMAT", *format, "man or bash")->required()->check(CLI::IsMember({"man", "bash"}));
  cmd->callback([&app, format] {
    // IsMember has already rejected other words, so the else branch means bash.
    if (*format == "man") writeManCommands(app, std::cout);
    else writeBashCompletion(app, std::cout);
  });
}

}  // namespace vga13::cli
