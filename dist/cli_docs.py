#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads wharvel-cli's own help, the program's and each command's, and writes what the build
makes from it: the generated half of the man page's include file and the shell completions.

The help is the one list of commands and options; reading it at build time keeps the manual
and the completions in step with the parser, whatever options the commands gain.

    cli_docs.py --cli PATH man --static wharvel-cli.h2m --output generated.h2m
    cli_docs.py --cli PATH completion --template wharvel-cli.bash.in --awk sockets.awk \
        --output wharvel-cli
"""

import argparse
import os
import re
import subprocess
import sys
from collections import Counter
from dataclasses import dataclass, field


# --- Reading CLI11's help -------------------------------------------------------------------


@dataclass
class Option:
    names: list  # ["-y", "--yes"]
    value: str | None  # the value's name ("TEXT", "LIST|RANGE"); None for a flag
    choices: list  # the values it accepts, when the help names them
    term: str  # the left column as printed
    text: str


@dataclass
class Operand:
    name: str
    repeated: bool
    term: str
    text: str


@dataclass
class Group:
    title: str  # "Options", or the name of an option group
    options: list = field(default_factory=list)


@dataclass
class Command:
    name: str
    description: str = ""
    usage: str = ""
    operands: list = field(default_factory=list)
    groups: list = field(default_factory=list)
    subcommands: list = field(default_factory=list)  # (name, text)
    footer: list = field(default_factory=list)  # ("line", text) | ("entry", term, text) | ("gap",)

    @property
    def options(self):
        return [option for group in self.groups for option in group.options]


HEADING = re.compile(r"^(\S.*):\s*$")
VALUE_CHOICES = re.compile(r"^[a-z0-9][a-z0-9-]*(\|[a-z0-9][a-z0-9-]*)+$")


def indent_of(line):
    return len(line) - len(line.lstrip(" "))


def description_column(lines):
    """CLI11 pads the left column to a fixed width; the most common start of a description."""
    starts = Counter()
    for line in lines:
        match = re.match(r"^  (\S.*?\S|\S)( {2,})\S", line)
        if match:
            starts[match.end(2)] += 1
    return starts.most_common(1)[0][0] if starts else 30


def split_entry(line, next_line, column):
    """One row of a two-column list: (term, text). A term that reaches the column stands alone
    and its text starts on the next line, indented to the column."""
    match = re.match(r"^\s*(\S.*?)\s{2,}(\S.*)$", line)
    if match:
        return match.group(1), match.group(2)
    continued = next_line is not None and indent_of(next_line) >= column and next_line.strip()
    if not continued and len(line) > column and line[column - 1] == " " and line[:column].strip():
        return line[:column].strip(), line[column:].strip()
    return line.strip(), ""


def parse_option_term(term):
    tokens = term.split()
    names = tokens[0].split(",")
    value = None
    for token in tokens[1:]:
        if token.endswith(":"):  # Excludes:, Needs: and what follows them
            break
        if token in ("REQUIRED", "...") or token.startswith("["):
            continue
        if value is None:
            value = token
    choices = []
    if value:
        braces = re.search(r"\{([^}]*)\}", value)
        if braces:
            choices = [c.strip() for c in braces.group(1).split(",") if c.strip()]
        elif VALUE_CHOICES.match(value):
            choices = value.split("|")
    return Option(names=names, value=value, choices=choices, term=term, text="")


def parse_operand_term(term):
    tokens = term.split()
    return Operand(name=tokens[0], repeated="..." in tokens[1:], term=term, text="")


def read_entries(block, column):
    """The rows of an indented two-column list, with their continuation lines joined."""
    entries = []
    base = indent_of(block[0]) if block else 2
    for i, line in enumerate(block):
        if entries and indent_of(line) > base + 2:
            term, text = entries[-1]
            entries[-1] = (term, (text + " " + line.strip()).strip())
            continue
        next_line = block[i + 1] if i + 1 < len(block) else None
        entries.append(split_entry(line, next_line, column))
    return entries


def parse_help(name, text):
    lines = text.rstrip("\n").split("\n")
    command = Command(name=name)
    i = 0
    description = []
    while i < len(lines) and not lines[i].startswith("Usage:"):
        if lines[i].strip():
            description.append(lines[i].strip())
        i += 1
    if i == len(lines):
        raise SystemExit(f"cli_docs: no usage line in the help of '{name}'")
    command.description = " ".join(description)
    command.usage = lines[i][len("Usage:") :].strip()
    column = description_column(lines[i + 1 :])

    blocks, current = [], []
    for line in lines[i + 1 :]:
        if line.strip():
            current.append(line)
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)

    in_footer = False
    for block in blocks:
        heading = HEADING.match(block[0])
        rows = block[1:]
        listed = heading and rows and all(indent_of(row) > 0 for row in rows)
        if listed and not in_footer:
            title = heading.group(1)
            entries = read_entries(rows, column)
            if title == "Positionals":
                for term, text in entries:
                    operand = parse_operand_term(term)
                    operand.text = text
                    command.operands.append(operand)
                continue
            if title == "Subcommands":
                command.subcommands.extend(entries)
                continue
            if all(term.startswith("-") for term, _ in entries):
                group = Group(title=title)
                for term, text in entries:
                    option = parse_option_term(term)
                    option.text = text
                    group.options.append(option)
                command.groups.append(group)
                continue
        in_footer = True
        if command.footer:
            command.footer.append(("gap",))
        j = 0
        while j < len(block):
            line = block[j]
            if indent_of(line) == 0:
                command.footer.append(("line", line.strip()))
                j += 1
                continue
            k = j
            while k < len(block) and indent_of(block[k]) > 0:
                k += 1
            for term, text in read_entries(block[j:k], column):
                command.footer.append(("entry", term, text))
            j = k
    return command


def run_help(cli, args):
    env = dict(os.environ, LC_ALL="C.UTF-8", NO_COLOR="1")
    result = subprocess.run(
        [cli, *args, "--help"], env=env, capture_output=True, text=True, check=False
    )
    if result.returncode != 0 or not result.stdout.strip():
        raise SystemExit(
            f"cli_docs: '{cli} {' '.join(args)} --help' failed ({result.returncode}): "
            f"{result.stderr.strip()}"
        )
    return result.stdout


def read_program(cli):
    program = parse_help(os.path.basename(cli), run_help(cli, []))
    commands = []
    for name, _ in program.subcommands:
        commands.append(parse_help(name, run_help(cli, [name])))
    return program, commands


# --- The man page ---------------------------------------------------------------------------


def roff(text):
    """Text for a roff line: backslashes and hyphens escaped, dashes named, and a leading
    dot or apostrophe kept from being read as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    text = text.replace("\u2014", "\\(em").replace("\u2013", "\\(en")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def roff_synopsis(program, usage):
    """The usage line: the program and command in bold, each argument in italics."""
    words = usage.split()
    if words and "/" in words[0]:
        words[0] = words[0].rsplit("/", 1)[1]
    bold = [words[0]] if words else [program]
    rest = words[1:]
    while rest and re.fullmatch(r"[a-z][a-z0-9-]*", rest[0]):  # the command's own name
        bold.append(rest.pop(0))
    parts = []
    for word in rest:
        match = re.fullmatch(r"(\[?)([^\]\[.]+)(\]?)((?:\.\.\.)?)(\]?)", word)
        if match:
            parts.append(
                match.group(1)
                + "\\fI"
                + roff(match.group(2))
                + "\\fR"
                + match.group(3)
                + match.group(4)
                + match.group(5)
            )
        else:
            parts.append(roff(word))
    out = ".B " + roff(" ".join(bold)) + "\n"
    if parts:
        out += " ".join(parts) + "\n"
    return out


def roff_option_term(option):
    term = ", ".join("\\fB" + roff(name) + "\\fR" for name in option.names)
    if option.value is not None:
        term += " \\fI" + roff(option.value) + "\\fR"
    return term


def roff_option_text(option):
    """The description, with what the parser prints after the value (Excludes: --common)."""
    tokens = option.term.split()
    for i, token in enumerate(tokens):
        if token.endswith(":"):
            return option.text.rstrip(".") + ". " + " ".join(tokens[i:]) + "."
    return option.text


def roff_operand_term(operand):
    return "\\fI" + roff(operand.name) + "\\fR" + ("..." if operand.repeated else "")


def roff_entries(out, rows):
    for term, text in rows:
        out.append(".TP")
        out.append(term)
        out.append(roff(text) if text else "\\&")


def roff_footer(out, footer):
    fresh = True
    for item in footer:
        if item[0] == "gap":
            fresh = True
            continue
        if item[0] == "line":
            out.append(".PP" if fresh else ".br")
            out.append(roff(item[1]))
            fresh = False
        else:
            roff_entries(out, [("\\fB" + roff(item[1]) + "\\fR", item[2])])
            fresh = True


def roff_options(out, groups):
    for group in groups:
        if group.title != "Options":
            out.append(".PP")
            out.append("\\fI" + roff(group.title) + ":\\fR")
        roff_entries(out, [(roff_option_term(o), roff_option_text(o)) for o in group.options])


def include_safe(lines):
    """help2man reads a line that is all [section] or /pattern/ as the start of a section; a
    zero-width \\& in front keeps generated text from being taken for one."""
    lines = [line for item in lines for line in item.split("\n")]
    return [("\\&" + line) if line.startswith(("[", "/")) else line for line in lines]


def man_include(program, commands, static_text):
    synopsis = []
    for usage in [program.usage, *(command.usage for command in commands)]:
        if synopsis:
            synopsis.append(".br")
        synopsis.append(roff_synopsis(program.name, usage).rstrip("\n"))
    options = []
    roff_options(options, program.groups)
    sections = []
    for command in commands:
        sections.append(".SS " + roff(command.name))
        sections.append(roff_synopsis(program.name, command.usage).rstrip("\n"))
        sections.append(".PP")
        sections.append(roff(command.description))
        roff_entries(sections, [(roff_operand_term(o), o.text) for o in command.operands])
        roff_options(sections, command.groups)
        roff_footer(sections, command.footer)

    out = []
    for title, body in (("SYNOPSIS", synopsis), ("=OPTIONS", options), ("COMMANDS", sections)):
        out += [f"[{title}]", *include_safe(body), ""]
    # The written file starts with a note for its readers; help2man ignores text before the
    # first section, but here it would land in the last generated one.
    written = static_text[static_text.find("\n[") + 1 :] if "\n[" in static_text else ""
    return "\n".join(out) + written


# --- Shell completions ----------------------------------------------------------------------

# What an operand or an option value is, from its name: the completions offer the pids and
# ports in use, or host names, for these.
OPERAND_KINDS = {"TARGET": "targets", "PID": "pids", "PORT": "ports", "HOST": "hosts"}
VALUE_KINDS = {"--pid": "pids", "--port": "ports", "--user": "users", "--host": "hosts"}


def operand_kind(operand):
    return OPERAND_KINDS.get(operand.name.upper(), "none")


def value_kind(option):
    if option.choices:
        return "choices"
    for name in option.names:
        if name in VALUE_KINDS:
            return VALUE_KINDS[name]
    return "none"


def summary(text, limit=72):
    """A short description for a completion menu: the first clause of the help text."""
    text = re.split(r"\.\s+(?=[A-Z])|;\s| \(", text, maxsplit=1)[0].strip().rstrip(".")
    if len(text) > limit:
        text = text[: limit - 3].rsplit(" ", 1)[0] + "..."
    return text


def shell_words(words):
    return " ".join(words)


def bash_data(program, commands):
    lines = [
        f"_wharvel_cli_commands='{shell_words(n for n, _ in program.subcommands)}'",
        "_wharvel_cli_global_options='"
        + shell_words(n for o in program.options for n in o.names)
        + "'",
        "",
        "# The options of a command.",
        "_wharvel_cli_options()",
        "{",
        "    case $1 in",
    ]
    for c in commands:
        lines.append(f"    {c.name}) echo '{shell_words(n for o in c.options for n in o.names)}' ;;")
    lines += ["    esac", "}", ""]
    lines += ["# What an option's value is (choices, pids, ports, users, hosts or none); nothing for a flag."]
    lines += ["_wharvel_cli_value()", "{"]
    lines.append('    case "$1 $2" in')
    for c in commands:
        for o in c.options:
            if o.value is None:
                continue
            kind = value_kind(o)
            if kind == "choices":
                kind = "choices " + " ".join(o.choices)
            pattern = "|".join(f"'{c.name} {n}'" for n in o.names)
            lines.append(f"    {pattern}) echo '{kind}' ;;")
    lines += ["    esac", "}", "", "# What a command's operands are, and 'many' if it takes several."]
    lines += ["_wharvel_cli_operands()", "{", "    case $1 in"]
    for c in commands:
        if c.operands:
            o = c.operands[0]
            many = " many" if o.repeated or len(c.operands) > 1 else ""
            lines.append(f"    {c.name}) echo '{operand_kind(o)}{many}' ;;")
    lines += ["    esac", "}"]
    return "\n".join(lines)


def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_description(text):
    text = summary(text).replace("\\", "").replace("[", "(").replace("]", ")")
    return text.replace(":", ",")


ZSH_ACTIONS = {
    "pids": "_wharvel_cli_pids",
    "ports": "_wharvel_cli_ports",
    "targets": "_wharvel_cli_targets",
    "users": "_users",
    "hosts": "_hosts",
    "none": " ",
}


def zsh_option_rules(options):
    rules = []
    for o in options:
        desc = zsh_description(o.text)
        names = o.names
        exclusive = "(" + " ".join(names) + ")" if len(names) > 1 else ""
        if o.value is None:
            suffix = f"[{desc}]"
        else:
            kind = value_kind(o)
            action = "(" + " ".join(o.choices) + ")" if kind == "choices" else ZSH_ACTIONS[kind]
            # "KEY:{port,pid}" names its value KEY; the braces list the choices.
            name = re.sub(r":?\{[^}]*\}$", "", o.value)
            message = re.sub(r"[^A-Za-z0-9|_-]", "", name).lower() or "value"
            suffix = f"[{desc}]:{message}:{action}"
        for name in names:
            word = name + ("=" if o.value is not None and name.startswith("--") else "")
            rules.append(zsh_quote(f"{exclusive}{word}{suffix}"))
    return rules


def zsh_operand_rules(operands):
    rules = []
    for o in operands:
        action = ZSH_ACTIONS[operand_kind(o)]
        star = "*" if o.repeated else ""
        rules.append(zsh_quote(f"{star}:{o.name.lower()}:{action}"))
    return rules


def zsh_data(program, commands):
    lines = ["_wharvel_cli_top_options=("]
    lines += ["  " + s for s in zsh_option_rules(program.options)]
    lines += [")", "_wharvel_cli_commands=("]
    for name, text in program.subcommands:
        lines.append("  " + zsh_quote(f"{name}:{zsh_description(text)}"))
    lines += [")", "", "_wharvel_cli_command_arguments()", "{", "  case $1 in"]
    for c in commands:
        rules = zsh_option_rules(c.options) + zsh_operand_rules(c.operands)
        lines.append(f"  {c.name})")
        lines.append("    _arguments -s -S \\")
        lines += ["      " + s + " \\" for s in rules]
        lines.append("      ;;")
    lines += ["  *) return 1 ;;", "  esac", "}"]
    # The last continuation line of each _arguments call must not end in a backslash.
    text = "\n".join(lines).replace(" \\\n      ;;", "\n      ;;")
    return text


def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


FISH_ARGUMENTS = {
    "pids": "(__wharvel_cli_candidates pids)",
    "ports": "(__wharvel_cli_candidates ports)",
    "targets": "(__wharvel_cli_candidates targets)",
    "users": "(__fish_complete_users)",
    "hosts": "(__fish_print_hostnames)",
}


def fish_option(prefix, o):
    parts = [prefix]
    for name in o.names:
        if name.startswith("--"):
            parts.append("-l " + name[2:])
        elif len(name) == 2:
            parts.append("-s " + name[1:])
        else:
            parts.append("-o " + name[1:])
    if o.value is not None:
        parts.append("-x")
        kind = value_kind(o)
        if kind == "choices":
            parts.append("-a " + fish_quote(" ".join(o.choices)))
        elif kind in FISH_ARGUMENTS:
            parts.append("-a " + fish_quote(FISH_ARGUMENTS[kind]))
    parts.append("-d " + fish_quote(summary(o.text)))
    return " ".join(parts)


def fish_data(program, commands):
    lines = []
    top = "complete -c wharvel-cli -n __fish_use_subcommand"
    for o in program.options:
        lines.append(fish_option(top, o))
    for name, text in program.subcommands:
        lines.append(f"{top} -a {name} -d {fish_quote(summary(text))}")
    for c in commands:
        seen = f"complete -c wharvel-cli -n {fish_quote('__fish_seen_subcommand_from ' + c.name)}"
        for o in c.options:
            lines.append(fish_option(seen, o))
        if c.operands:
            kind = operand_kind(c.operands[0])
            if kind in FISH_ARGUMENTS:
                lines.append(f"{seen} -a {fish_quote(FISH_ARGUMENTS[kind])}")
    return "\n".join(lines)


# --- Main -----------------------------------------------------------------------------------


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True, help="the built wharvel-cli")
    sub = parser.add_subparsers(dest="what", required=True)
    man = sub.add_parser("man", help="the man page's include file")
    man.add_argument("--static", required=True, help="the written sections")
    man.add_argument("--output", required=True)
    completion = sub.add_parser("completion", help="a completion script from its template")
    completion.add_argument("--shell", required=True, choices=["bash", "zsh", "fish"])
    completion.add_argument("--template", required=True)
    completion.add_argument("--awk", required=True, help="the awk program that reads the list")
    completion.add_argument("--output", required=True)
    args = parser.parse_args()

    program, commands = read_program(args.cli)
    if args.what == "man":
        with open(args.static, encoding="utf-8") as f:
            static_text = f.read()
        write_if_changed(args.output, man_include(program, commands, static_text))
        return 0

    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    with open(args.awk, encoding="utf-8") as f:
        awk = "".join(line for line in f if not line.lstrip().startswith("#")).strip()
    if "'" in awk or "\\" in awk:
        raise SystemExit("cli_docs: the awk program must hold no quote or backslash")
    data = {"bash": bash_data, "zsh": zsh_data, "fish": fish_data}[args.shell](program, commands)
    text = template.replace("@GENERATED@", data).replace("@SOCKETS_AWK@", awk)
    write_if_changed(args.output, text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
