#!/usr/bin/env python3
"""Checks that every hand-typed log tag names the function it is written in.

A log line's tag is the qualified name of the operation that logs, e.g. "Vantrel::BrowserClient::OnLoadEnd".
Tags are typed by hand, so they drift when code moves; this reads pelto's C++ sources (not tests/, tools/ or
examples/: their tags, if any, are samples) and compares each tag with its enclosing function.

What counts as a tag, and what it must name:
- a string literal "Vantrel::..." inside a function (the tag argument of Log, or a tag handed to a helper
  that logs with it), and every use of a named tag constant (constexpr const char* Tag = "Vantrel::...",
  constexpr char Tag[] = ...): the enclosing function. Lambdas count as the function they are written in.
- a literal that names only a class, handed to a helper that appends the operation (DxgiSurfaceHelper's
  backend name): the enclosing function's class.
- Tag("Operation") of a class that builds its tags at run time: the enclosing function's own name.
- in a function of an anonymous namespace: a function defined in the same file, the caller it logs for.
- ALLOWED: operations that log under another operation's tag, as the process's log has always named them.
A Log call whose tag is a parameter forwards its caller's tag; the caller's literal is checked.

Usage: check_log_tags.py [SOURCE_ROOT]  (default: the repository this script is in). Exit code 1 on a
mismatch or on a tag written in a form this script does not know.
"""

import fnmatch
import os
import re
import subprocess
import sys

# Operations whose lines come from functions the code splits them into: operation's tag → those functions.
# These are the log's long-standing names for its lines (readers of the log look for them), so the split
# does not rename them. Keep this short: any other function logs under its own name.
ALLOWED = {
    # One handler per command, run by HandleCmd; three commands have always logged under their own name.
    "Vantrel::WebBrowserManager::HandleCmd": ["Vantrel::CommandHandlers::*"],
    "Vantrel::WebBrowserManager::PreloadBrowser": ["Vantrel::CommandHandlers::PreloadBrowser"],
    "Vantrel::WebBrowserManager::SetJSDialogConfirm": ["Vantrel::CommandHandlers::SetJSDialogConfirm"],
    "Vantrel::WebBrowserManager::ReloadBrowser": ["Vantrel::CommandHandlers::ReloadBrowser"],
    "Vantrel::WebBrowserManager::Run": ["Vantrel::WebBrowserManager::StartHostLink"],
    "Vantrel::WebBrowserManager::PeltoProcessCheckRoutine": ["Vantrel::HostWatchdog::PeltoProcessCheckRoutine"],
    "Vantrel::PeltoIPCServer::PipeListenThreadFunc": ["Vantrel::PeltoIPCServer::AdmitClient",
                                                      "Vantrel::PeltoIPCServer::StartReader"],
    "Vantrel::PeltoIPCServer::HandlePipe": ["Vantrel::PeltoIPCServer::ReadCommand",
                                            "Vantrel::PeltoIPCServer::ReadPayload"],
    # The browser windows' procedure is a function of the window file, as a window procedure must be.
    "Vantrel::BrowserClient::WindowMessageCallback": ["Vantrel::WindowMessageCallback", "Vantrel::OnDialogIdle"],
    "Vantrel::BrowserClient::SendOnModalDialog": ["Vantrel::OnDialogIdle"],
    "Vantrel::BrowserClient::OnAfterCreated": ["Vantrel::BrowserClient::SendAfterCreated"],
    "Vantrel::BrowserClient::OnLoadEnd": ["Vantrel::BrowserClient::FinishPreload"],
    # The surface chain lives in render/, which browser/ builds on.
    "Vantrel::BrowserClient::MakeDirectXHelper": ["Vantrel::MakeSurfaceBackend"],
    "Vantrel::DirectX11Device::DirectX11Device": ["Vantrel::DirectX11Device::CreateOn*"],
    "Vantrel::DirectX9Helper::UpdateOffscreenSurface": ["Vantrel::DirectX9Helper::LockOffscreen"],
    "Vantrel::DxgiSurfaceHelper::UpdateOffscreenSurface": ["Vantrel::DxgiSurfaceHelper::MapOffscreen"],
    "Vantrel::AudioController::SetVolume": ["Vantrel::AudioController::IsOwnStream"],
}

NOT_SCANNED = ("tests/", "tools/", "examples/")
TAG_LITERAL = re.compile(r"^Vantrel(::~?[A-Za-z_][A-Za-z0-9_]*)+$")

TOKEN = re.compile(
    r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<str>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<chr>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?[0-9](?:[eEpP][+-]|[A-Za-z0-9_.'])*)
  | (?P<id>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|->|.)
    """,
    re.VERBOSE | re.DOTALL,
)
PREPROCESSOR = re.compile(r"^[ \t]*#(?:\\\n|[^\n])*", re.MULTILINE)


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def tokenize(source):
    """C++ tokens without comments and preprocessor lines; raw strings become empty strings (never tags)."""
    source = PREPROCESSOR.sub(lambda m: "\n" * m.group(0).count("\n"), source)
    tokens = []
    line = 1
    for match in TOKEN.finditer(source):
        kind, text = match.lastgroup, match.group(0)
        if kind == "raw":
            tokens.append(Token("str", '""', line))
        elif kind not in ("ws", "comment"):
            tokens.append(Token(kind, text, line))
        line += text.count("\n")
    return tokens


def literal_value(token):
    text = token.text
    return text[text.index('"') + 1:-1]


class Function:
    """A function definition: its qualified name, whether it is in an anonymous namespace, and the token
    indices of its head's first token, its body's "{" and its "}"."""

    def __init__(self, name, anonymous, head, start):
        self.name, self.anonymous, self.head, self.start, self.end = name, anonymous, head, start, None


def skip_angles(head, index):
    """Index just past the '>' matching the '<' at head[index]."""
    depth = 0
    while index < len(head):
        text = head[index].text
        if text == "<":
            depth += 1
        elif text == ">":
            depth -= 1
            if depth == 0:
                return index + 1
        elif text in ("(", ")", ";", "{", "}"):
            return index
        index += 1
    return index


def function_name(head):
    """The declarator name of a function definition head ("A::B::f"), or None when it is not one."""
    index = 0
    if head and head[0].text == "template":
        index = skip_angles(head, 1)
    while index < len(head):
        text = head[index].text
        if text == "=":  # an initializer (operator= and its kin are not logging operations)
            return None
        if text == "<" and index > 0 and head[index - 1].kind == "id" and head[index - 1].text != "operator":
            index = skip_angles(head, index)
            continue
        if text == "(":
            break
        index += 1
    else:
        return None
    end = index
    parts = []
    at = end - 1
    if at >= 0 and head[at].text in (")", "]", ">", "!", "<", "+", "-", "*", "&", "|"):
        # operator(), operator[] ...: not logging operations; named loosely.
        while at >= 0 and head[at].text != "operator":
            at -= 1
        if at < 0:
            return None
        parts.append("operator")
        at -= 1
    elif at >= 0 and head[at].kind == "id":
        parts.append(head[at].text)
        if at >= 1 and head[at - 1].text == "~":
            parts[-1] = "~" + parts[-1]
            at -= 1
        at -= 1
    else:
        return None
    while at >= 1 and head[at].text == "::":
        at -= 1
        if head[at].text == ">":  # a template-id such as X<T>::f
            depth = 0
            while at >= 0:
                if head[at].text == ">":
                    depth += 1
                elif head[at].text == "<":
                    depth -= 1
                    if depth == 0:
                        break
                at -= 1
            at -= 1
        if at < 0 or head[at].kind != "id":
            break
        parts.append(head[at].text)
        at -= 1
    return "::".join(reversed(parts))


def has_constructor_init_list(head):
    depth = 0
    for index, token in enumerate(head):
        if token.text == "(":
            depth += 1
        elif token.text == ")":
            depth -= 1
            if depth == 0 and index + 1 < len(head):
                rest = [t.text for t in head[index + 1:]]
                while rest and rest[0] in ("const", "noexcept", "override", "final"):
                    rest.pop(0)
                if rest and rest[0] == ":":
                    return True
    return False


def find_functions(tokens):
    """Every function definition at namespace or class scope. A function's body is not looked into: blocks,
    lambdas and local classes in it all belong to it."""
    functions = []
    scopes = []  # (kind, name, in an anonymous namespace); kinds: namespace, class, other
    head, head_start = [], 0
    held = 0  # braces of a constructor's initializer list still open
    body_depth = 0
    for index, token in enumerate(tokens):
        text = token.text
        if body_depth:
            body_depth += (text == "{") - (text == "}")
            if body_depth == 0:
                functions[-1].end = index
                head = []
            continue
        if not head:
            head_start = index
        if held:
            head.append(token)
            held += (text == "{") - (text == "}")
            continue
        if text in (";", "}"):
            head = []
            if text == "}":
                if not scopes:
                    raise ValueError(f"unmatched }} on line {token.line}")
                scopes.pop()
            continue
        if text != "{":
            head.append(token)
            continue
        kind, name = classify(head, scopes)
        anonymous = bool(scopes) and scopes[-1][2]
        if kind == "function" and head[-1].kind == "id" and has_constructor_init_list(head):
            head.append(token)  # member{value} in a constructor's initializer list
            held = 1
            continue
        if kind == "function":
            qualified = "::".join([scope[1] for scope in scopes if scope[1]] + [name])
            functions.append(Function(qualified, anonymous, head_start, index))
            body_depth = 1
        else:
            scopes.append((kind, name, anonymous or (kind == "namespace" and not name)))
        head = []
    if body_depth or held or scopes:
        raise ValueError("braces do not balance")
    return functions


def classify(head, scopes):
    texts = [t.text for t in head]
    if scopes and scopes[-1][0] == "other":
        return "other", ""
    if texts[:1] == ["inline"]:
        texts = texts[1:]
    if texts[:1] == ["namespace"]:
        return "namespace", "::".join(t for t in texts[1:] if t != "::")
    if texts[:1] == ["extern"] and len(texts) == 2:
        return "namespace", ""
    at = 0
    if texts[:1] == ["template"]:
        at = skip_angles(head, 1)
    if at < len(texts) and texts[at] in ("class", "struct", "union"):
        stop = texts.index(":", at) if ":" in texts[at:] else len(texts)
        names = [t.text for t in head[at + 1:stop] if t.kind == "id" and t.text != "final"]
        return "class", names[-1] if names else ""
    if at < len(texts) and texts[at] == "enum":
        return "other", ""
    name = function_name(head)
    if name:
        return "function", name
    return "other", ""


def tag_constants(tokens):
    """Named tag constants (Tag = "Vantrel::...", Tag[] = ...): index of the literal → the constant's name."""
    constants = {}
    for index, token in enumerate(tokens):
        if token.kind != "str" or not TAG_LITERAL.match(literal_value(token)) or tokens[index - 1].text != "=":
            continue
        at = index - 2
        if tokens[at].text == "]" and tokens[at - 1].text == "[":
            at -= 2
        if tokens[at].kind == "id":
            constants[index] = tokens[at].text
    return constants


def enclosing(functions, index):
    for function in functions:
        if function.head <= index < function.end:
            return function
    return None


def allowed(function, tag):
    return any(fnmatch.fnmatchcase(function.name, pattern) for pattern in ALLOWED.get(tag, ()))


def call_arguments(tokens, open_index):
    """The arguments of the call whose "(" is at open_index, each as a list of token indices."""
    arguments, current, depth = [], [], 0
    for at in range(open_index + 1, len(tokens)):
        text = tokens[at].text
        if text in ("(", "[", "{"):
            depth += 1
        elif text in (")", "]", "}"):
            if depth == 0:
                return arguments + [current] if current else arguments
            depth -= 1
        elif text == "," and depth == 0:
            arguments.append(current)
            current = []
            continue
        current.append(at)
    return arguments


def check_file(path, text):
    """Problems of one file, as "path:line: message" lines."""
    tokens = tokenize(text)
    try:
        functions = find_functions(tokens)
    except ValueError as error:
        return [f"{path}: cannot be read: {error}"]
    defined = {function.name for function in functions}
    constants = tag_constants(tokens)
    file_constants = {}
    local_constants = {}  # function name → names of its own tag constants
    for index, name in constants.items():
        function = enclosing(functions, index)
        if function is None:
            file_constants[name] = literal_value(tokens[index])
        else:
            local_constants.setdefault(function.name, set()).add(name)
    problems = []

    def mismatch(function, tag, as_prefix=False):
        if function is None:
            return f"tag \"{tag}\" outside any function"
        if tag == function.name or allowed(function, tag):
            return None
        if as_prefix and tag == function.name.rsplit("::", 1)[0]:
            return None
        if function.anonymous and tag in defined:
            return None
        return f"tag \"{tag}\" in {function.name}"

    log_tags = set()
    for index, token in enumerate(tokens):
        function = enclosing(functions, index)
        if token.text != "Log" or function is None or index < function.start or tokens[index + 1].text != "(":
            continue  # not a call (the declaration and definition of Log itself)
        arguments = call_arguments(tokens, index + 1)
        if len(arguments) < 3:
            continue
        tag = [tokens[at] for at in arguments[1]]
        texts = [t.text for t in tag]
        problem = None
        if len(tag) == 1 and tag[0].kind == "str":
            log_tags.add(arguments[1][0])
            if not TAG_LITERAL.match(literal_value(tag[0])):
                problem = f"tag {tag[0].text} is not a qualified name"
        elif len(tag) == 1 and tag[0].kind == "id":
            name = tag[0].text
            if name not in file_constants and name not in local_constants.get(function.name, ()):
                if name not in [t.text for t in tokens[function.head:function.start]]:
                    problem = f"tag {name} is neither a tag constant nor a parameter"
        elif texts[:2] == ["Tag", "("] and len(tag) > 2 and tag[2].kind == "str":
            # A class that builds its tags as its run-time name + "::" + the operation.
            problem = mismatch(function, function.name.rsplit("::", 1)[0] + "::" + literal_value(tag[2]))
        else:
            problem = "tag written in a form this check does not know: " + " ".join(texts)
        if problem:
            problems.append(f"{path}:{token.line}: {problem}")

    for index, token in enumerate(tokens):
        function = enclosing(functions, index)
        problem = None
        if token.kind == "str" and TAG_LITERAL.match(literal_value(token)):
            if index in constants and function is None:
                continue  # a file's constant is checked where it is used
            problem = mismatch(function, literal_value(token),
                               as_prefix=index not in log_tags and index not in constants)
        elif token.kind == "id" and token.text in file_constants and function is not None:
            if token.text not in local_constants.get(function.name, ()):
                problem = mismatch(function, file_constants[token.text])
        if problem:
            problems.append(f"{path}:{token.line}: {problem}")
    return problems


def source_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "*.cpp", "*.h"], check=True,
                            capture_output=True, text=True).stdout.split()
    return [p for p in listed if not p.startswith(NOT_SCANNED)]


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = []
    for path in source_files(root):
        with open(os.path.join(root, path), encoding="utf-8") as source:
            problems += check_file(path, source.read())
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} log tag(s) do not name the function they are written in")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
