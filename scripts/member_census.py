#!/usr/bin/env python3
"""Census of the data members product code reads and who writes them.

Runs clang's AST dump (JSON) over every translation unit of a build's
compile_commands.json and lists:
  * data members that product code reads but that only tests write, or that nothing
    writes besides their initialiser (the in-class default or a constructor's list);
  * virtual member functions of product classes that only test classes override;
  * with --written-unread, instead: data members the product writes and nothing in the
    product reads, and data members whose every product write stores one and the same
    constant (a flag only ever set, or only ever cleared).

Product code is every source under the repository except tests/ and the build folder.

Usage: scripts/member_census.py [--build build/test] [--jobs 3] [--clang clang++-14]
                               [--test-writes | --written-unread]
The build must be configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ProcessPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Compound assignments: the member is read and written.
COMPOUND = {"+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
ASSIGN_OPERATORS = {"operator=", *("operator" + op for op in COMPOUND)}
# Member functions of the standard containers and handles that change the object without
# handing anything of it back: called on a member, they write it and read nothing.
MUTATORS = {"push_back", "emplace_back", "push_front", "emplace_front", "insert", "emplace", "try_emplace",
            "insert_or_assign", "erase", "clear", "resize", "reserve", "pop_back", "pop_front", "assign",
            "swap", "reset", "shrink_to_fit", "fill"}
CAST_KINDS = {"ImplicitCastExpr", "ParenExpr", "CStyleCastExpr", "CXXStaticCastExpr", "CXXFunctionalCastExpr",
              "MaterializeTemporaryExpr", "CXXBindTemporaryExpr", "ExprWithCleanups", "ConstantExpr",
              "CXXDefaultArgExpr"}


def constant_text(node):
    """The text of an expression made only of literals, named constants (enumerators and
    const variables), casts, a sign and braces; None for anything computed."""
    if not isinstance(node, dict):
        return None
    kind = node.get("kind")
    inner = [n for n in node.get("inner", []) if isinstance(n, dict)]
    if kind in ("IntegerLiteral", "FloatingLiteral", "CharacterLiteral", "FixedPointLiteral"):
        return str(node.get("value"))
    if kind == "CXXBoolLiteralExpr":
        return "true" if node.get("value") else "false"
    if kind == "CXXNullPtrLiteralExpr" or kind == "GNUNullExpr":
        return "nullptr"
    if kind == "StringLiteral":
        return node.get("value")
    if kind in CAST_KINDS:
        return constant_text(inner[0]) if len(inner) == 1 else None
    if kind == "UnaryOperator" and node.get("opcode") in ("-", "+", "~", "!") and len(inner) == 1:
        text = constant_text(inner[0])
        return None if text is None else node["opcode"] + text
    if kind == "DeclRefExpr":
        ref = node.get("referencedDecl", {})
        if ref.get("kind") == "EnumConstantDecl":
            return ref.get("name")
        # A named constant (kName); a local const computed at run time is no constant.
        if ref.get("kind") == "VarDecl" and re.match(r"k[A-Z]", ref.get("name", "")):
            return ref.get("name")
        return None
    if kind in ("InitListExpr", "CXXConstructExpr", "CXXTemporaryObjectExpr", "ImplicitValueInitExpr"):
        parts = [constant_text(n) for n in inner]
        if any(p is None for p in parts):
            return None
        return "{" + ", ".join(parts) + "}"
    if kind == "BinaryOperator" and node.get("opcode") == "=" and len(inner) == 2:
        return constant_text(inner[1])  # a = b = value
    return None


def origin(path):
    """'product', 'test' or None (outside the repository: libraries, the build)."""
    if not path:
        return None
    path = os.path.normpath(path)
    if not path.startswith(ROOT + os.sep):
        return None
    rel = os.path.relpath(path, ROOT)
    if rel.startswith("build") or rel.startswith("_deps"):
        return None
    return "test" if rel.startswith("tests" + os.sep) else "product"


def clang_command(entry, clang):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    # clang passes the build's precompiled header as "-Xclang -include-pch -Xclang <pch>" and
    # its header as "-Xclang -include -Xclang <hxx>": read as the plain "-include <hxx>".
    plain_args = []
    i = 0
    while i < len(args):
        if args[i] == "-Xclang" and i + 3 < len(args) and args[i + 2] == "-Xclang":
            if args[i + 1] == "-include-pch":
                i += 4
                continue
            if args[i + 1] == "-include":
                plain_args += ["-include", args[i + 3]]
                i += 4
                continue
        plain_args.append(args[i])
        i += 1
    args = plain_args
    out = [clang]
    skip = False
    for i, a in enumerate(args[1:], 1):
        if skip:
            skip = False
            continue
        if args[i - 1] == "-include" and a.endswith(".hxx"):
            # The build's precompiled header is the compiler's own format: clang reads the
            # header's text instead, from a copy with no compiled file beside it.
            out[-1:] = ["-include", plain_copy(a)]
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-Winvalid-pch") or a.startswith("-fsanitize") or a.startswith("-fno-sanitize"):
            continue
        if a == entry["file"] or os.path.abspath(os.path.join(entry["directory"], a)) == entry["file"]:
            continue
        out.append(a)
    out += ["-w", "-fsyntax-only", "-Xclang", "-ast-dump=json", "-Xclang", "-ast-dump-filter=zov::", entry["file"]]
    return out


def plain_copy(header):
    with open(header, "rb") as f:
        digest = hashlib.sha1(f.read()).hexdigest()
    copy = os.path.join(tempfile.gettempdir(), "member_census_" + str(os.getuid()), digest + ".hxx")
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    if not os.path.exists(copy):
        with open(header) as src, open(copy + ".%d.tmp" % os.getpid(), "w") as dst:
            dst.write(src.read())
        os.replace(copy + ".%d.tmp" % os.getpid(), copy)
    return copy


class Walker:
    """Walks one dump (a series of JSON trees) in document order, tracking the file."""

    def __init__(self):
        self.file = None
        self.fields = {}        # decl id -> key
        self.field_info = {}    # key -> (origin, "file:line", has in-class initialiser, const)
        self.methods = {}       # decl id -> (key, is const)
        self.records = collections.defaultdict(list)  # simple record name -> field keys
        self.uses = set()       # (key, kind, origin, where)
        self.values = set()     # (key, origin, where, constant text or None): what each plain assignment stores
        self.defaults = {}      # key -> constant text of the in-class initialiser
        self.virtuals = {}      # "Class::method" -> "file:line" (product classes)
        self.class_methods = collections.defaultdict(set)  # class -> method names
        self.class_origin = {}  # class -> origin of its definition
        self.bases = {}         # class -> [base type names]

    # --- locations ---
    def _note_loc(self, loc):
        if not isinstance(loc, dict):
            return
        if "spellingLoc" in loc:
            self._note_loc(loc["spellingLoc"])
            self._note_loc(loc.get("expansionLoc"))
            return
        if "file" in loc:
            self.file = loc["file"]
        self.line = loc.get("line", getattr(self, "line", 0))

    def _locate(self, node):
        self._note_loc(node.get("loc"))
        rng = node.get("range")
        start_file, start_line = None, None
        if isinstance(rng, dict):
            self._note_loc(rng.get("begin"))
            start_file, start_line = self.file, getattr(self, "line", 0)
            self._note_loc(rng.get("end"))
        return start_file or self.file, start_line or getattr(self, "line", 0)

    # --- the walk ---
    def walk(self, root):
        # A class's inline functions and constructors can come before the members they
        # use, so the first pass only learns the declarations and the second the uses.
        for self.declarations_only in (True, False):
            self.file = None
            self._visit(root, [], [])

    def _visit(self, node, scope, parents):
        if not isinstance(node, dict):
            return
        kind = node.get("kind")
        here, line = self._locate(node)
        where = "%s:%s" % (os.path.relpath(here, ROOT) if here else "?", line)
        org = origin(here)
        inner_scope = scope
        if kind in ("NamespaceDecl",):
            inner_scope = scope + [node.get("name") or "(anonymous)"]
        elif kind in ("CXXRecordDecl", "ClassTemplateSpecializationDecl") and node.get("name"):
            inner_scope = scope + [node["name"]]
            if node.get("completeDefinition"):
                cls = "::".join(inner_scope)
                self.class_origin.setdefault(cls, org)
                self.bases[cls] = [b.get("type", {}).get("qualType", "") for b in node.get("bases", [])]
        elif kind == "FieldDecl" and node.get("name"):
            key = "::".join(scope + [node.get("name", "")])
            self.fields[node.get("id")] = key
            qual = node.get("type", {}).get("qualType", "")
            self.field_info.setdefault(key, (org, where, bool(node.get("hasInClassInitializer")),
                                             qual.startswith("const ")))
            if scope and key not in self.records[scope[-1]]:
                self.records[scope[-1]].append(key)
            if node.get("hasInClassInitializer"):
                init = [n for n in node.get("inner", []) if isinstance(n, dict)]
                self.defaults.setdefault(key, constant_text(init[-1]) if init else None)
        elif kind in ("CXXMethodDecl", "CXXDestructorDecl"):
            cls = "::".join(scope)
            name = node.get("name", "")
            qual = node.get("type", {}).get("qualType", "")
            self.methods[node.get("id")] = (cls + "::" + name, qual.rstrip().endswith("const"))
            if cls and not name.startswith("~") and not node.get("isImplicit"):
                self.class_methods[cls].add(name)
                if node.get("virtual") and org == "product":
                    self.virtuals.setdefault(cls + "::" + name, where)
        elif self.declarations_only:
            pass
        elif kind == "CXXCtorInitializer":
            any_init = node.get("anyInit", {})
            if any_init.get("kind") == "FieldDecl" and any_init.get("id") in self.fields:
                key = self.fields[any_init["id"]]
                # A member set from the constructor's arguments or from a call is computed
                # by the code that builds the object; a constant is only an initialiser.
                computed = self._computed(node.get("inner", []))
                self.uses.add((key, "constructor" if computed else "init", org, where))
        elif kind == "MemberExpr":
            ref = node.get("referencedMemberDecl")
            if ref in self.fields:
                self._classify(self.fields[ref], node, parents, org, where)
        elif kind == "InitListExpr" and org is not None:
            self._aggregate(node, org, where)
        elif kind == "CXXOperatorCallExpr" and org is not None:
            self._whole_assignment(node, org, where)
        for child in node.get("inner", []):
            self._visit(child, inner_scope, parents + [node])

    def _computed(self, nodes):
        for n in nodes:
            if not isinstance(n, dict):
                continue
            kind = n.get("kind")
            if kind in ("CallExpr", "CXXMemberCallExpr", "MemberExpr", "CXXThisExpr"):
                return True
            if kind == "DeclRefExpr" and n.get("referencedDecl", {}).get("kind") in ("ParmVarDecl", "VarDecl"):
                return True
            if self._computed(n.get("inner", [])):
                return True
        return False

    def _record_name(self, qual):
        qual = re.sub(r"^(const |volatile |struct |class )+", "", qual or "").split("<")[0].strip()
        return qual.split("::")[-1].rstrip(" &*")

    def _aggregate(self, node, org, where):
        t = node.get("type", {})
        name = self._record_name(t.get("desugaredQualType") or t.get("qualType"))
        for key in self.records.get(name, []):
            self.uses.add((key, "aggregate", org, where))

    def _whole_assignment(self, node, org, where):
        inner = node.get("inner", [])
        if len(inner) < 2:
            return
        callee = json.dumps(inner[0].get("inner", [{}])[0].get("referencedDecl", {}).get("name", ""))
        if '"operator="' != callee:
            return
        t = inner[1].get("type", {})
        name = self._record_name(t.get("desugaredQualType") or t.get("qualType"))
        for key in self.records.get(name, []):
            self.uses.add((key, "whole", org, where))

    def _classify(self, key, node, parents, org, where):
        child = node
        const_view = False
        decayed = False  # an array seen as a pointer to its elements that may change them
        def value_used(depth):
            """Whether the expression at parents[depth] hands its value on (x++ as an id,
            a = b += c) rather than standing as a statement of its own."""
            outer = parents[depth - 1] if depth > 0 else {}
            return outer.get("kind") not in ("CompoundStmt", "ForStmt", "ExprWithCleanups", None) \
                and not (outer.get("kind") == "BinaryOperator" and outer.get("opcode") == ",")

        for depth in range(len(parents) - 1, -1, -1):
            parent = parents[depth]
            pk = parent.get("kind")
            inner = parent.get("inner", [])
            first = inner[0] if inner else None
            if pk in ("ParenExpr", "ExprWithCleanups"):
                child = parent
                continue
            if pk == "ConditionalOperator" and child is not first:
                child = parent  # either branch of `c ? a : b` is what the expression names
                continue
            if pk == "ImplicitCastExpr":
                cast = parent.get("castKind")
                if cast == "LValueToRValue":
                    break
                const_type = parent.get("type", {}).get("qualType", "").startswith("const ")
                if cast == "ArrayToPointerDecay":
                    decayed = not const_type and not const_view
                if cast in ("NoOp", "DerivedToBase", "UncheckedDerivedToBase", "ArrayToPointerDecay") \
                        or (decayed and cast == "BitCast"):
                    if const_type:
                        const_view = True
                        decayed = False
                    child = parent
                    continue
                break
            if pk == "ArraySubscriptExpr" and first is child:
                decayed = False
                child = parent
                continue
            if pk == "ReturnStmt":
                # Handed out by a non-const reference, the member is written by the caller.
                function = next((p for p in reversed(parents)
                                 if p.get("kind") in ("FunctionDecl", "CXXMethodDecl", "CXXConversionDecl")), {})
                returned = function.get("type", {}).get("qualType", "").split("(")[0]
                if "&" in returned and not returned.startswith("const ") and not const_view:
                    self.uses.add((key, "reference", org, where))
                break
            if pk == "CXXOperatorCallExpr" and any(a is child for a in inner[2:]):
                callee = inner[0].get("inner", [{}])[0].get("referencedDecl", {}).get("name", "")
                if callee == "operator()" and not const_view:
                    self.uses.add((key, "reference", org, where))  # an argument of a lambda or functor
                break
            if pk == "MemberExpr" and first is child:
                ref = parent.get("referencedMemberDecl")
                if ref in self.fields and not parent.get("isArrow"):
                    child = parent
                    continue
                if ref not in self.fields:
                    # A member function called on the member: a const one is called through
                    # a const view of it (clang's no-op cast to const), any other may change it.
                    method, const_method = self.methods.get(ref, (None, False))
                    if not const_method and not const_view:
                        self.uses.add((key, "method", org, where))
                        if method is not None and method.split("::")[-1] in MUTATORS:
                            self.uses.add((key, "mutate", org, where))  # changed, nothing read
                            return
                    self.uses.add((key, "read", org, where))
                    return
                break
            if pk == "BinaryOperator" and first is child and parent.get("opcode") == "=":
                self.uses.add((key, "assign", org, where))
                self.values.add((key, org, where, constant_text(inner[1]) if len(inner) > 1 else None))
                return
            if (pk == "CompoundAssignOperator" and first is child) or \
                    (pk == "UnaryOperator" and parent.get("opcode") in ("++", "--")):
                self.uses.add((key, "assign", org, where))
                self.values.add((key, org, where, None))
                # Alone as a statement it reads only itself; a value handed on is read.
                self.uses.add((key, "read" if value_used(depth) else "rmw", org, where))
                return
            if pk == "UnaryOperator" and parent.get("opcode") == "&" and not const_view:
                self.uses.add((key, "address", org, where))
                break
            if pk == "CXXOperatorCallExpr" and len(inner) > 1 and inner[1] is child:
                callee = inner[0].get("inner", [{}])[0].get("referencedDecl", {}).get("name", "")
                if callee in ASSIGN_OPERATORS:
                    self.uses.add((key, "assign", org, where))
                    if callee == "operator=":
                        self.values.add((key, org, where, constant_text(inner[2]) if len(inner) > 2 else None))
                        return
                    self.values.add((key, org, where, None))
                    self.uses.add((key, "rmw", org, where))
                    return
                if callee == "operator[]" and not const_view:
                    self.uses.add((key, "method", org, where))
                break
            if pk in ("CallExpr", "CXXMemberCallExpr", "CXXConstructExpr", "CXXTemporaryObjectExpr") \
                    and child is not first or pk == "CXXConstructExpr":
                if not const_view and pk != "CXXConstructExpr":
                    self.uses.add((key, "reference", org, where))
                break
            if pk == "VarDecl":
                qual = parent.get("type", {}).get("qualType", "")
                if ("&" in qual) and not qual.startswith("const ") and not const_view:
                    self.uses.add((key, "reference", org, where))
                break
            break
        if decayed:
            self.uses.add((key, "address", org, where))  # the array handed on as a pointer
        self.uses.add((key, "read", org, where))

    def result(self):
        return {
            "fields": self.field_info,
            "uses": sorted(self.uses),
            "values": sorted(self.values, key=lambda v: tuple("" if x is None else x for x in v)),
            "defaults": self.defaults,
            "virtuals": self.virtuals,
            "class_methods": {k: sorted(v) for k, v in self.class_methods.items()},
            "class_origin": self.class_origin,
            "bases": self.bases,
        }


def unit_key(entry, clang):
    """A digest of the unit's command (paths made relative) and of every file it reads."""
    cmd = clang_command(entry, clang)
    deps = [c for c in cmd if c not in ("-Xclang", "-ast-dump=json", "-ast-dump-filter=zov::", "-fsyntax-only")]
    proc = subprocess.run(deps + ["-M"], cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    files = sorted(set(proc.stdout.decode("utf-8", "replace").replace("\\\n", " ").split()[1:]))
    digest = hashlib.sha1(" ".join(cmd).replace(ROOT, "<root>").encode())
    with open(os.path.abspath(__file__), "rb") as script:
        digest.update(hashlib.sha1(script.read()).digest())  # a changed census parses again
    for f in files:
        path = os.path.join(entry["directory"], f)
        digest.update(f.replace(ROOT, "<root>").encode())
        try:
            with open(path, "rb") as handle:
                digest.update(hashlib.sha1(handle.read()).digest())
        except OSError:
            pass
    return digest.hexdigest()


def census_unit(args):
    entry, clang, cache = args
    key = None
    if cache:
        key = unit_key(entry, clang)
        stored = os.path.join(cache, key + ".json")
        if os.path.exists(stored):
            with open(stored) as f:
                rc, res = json.load(f)
            return entry["file"], rc, res
    cmd = clang_command(entry, clang)
    proc = subprocess.run(cmd, cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    text = proc.stdout.decode("utf-8", "replace")
    decoder = json.JSONDecoder()
    walker = Walker()
    pos = 0
    while True:
        start = text.find("{", pos)
        if start < 0:
            break
        try:
            tree, pos = decoder.raw_decode(text, start)
        except json.JSONDecodeError:
            pos = start + 1
            continue
        walker.walk(tree)
    res = walker.result()
    if cache:
        os.makedirs(cache, exist_ok=True)
        with open(os.path.join(cache, key + ".json.tmp"), "w") as f:
            json.dump([proc.returncode, res], f)
        os.replace(os.path.join(cache, key + ".json.tmp"), os.path.join(cache, key + ".json"))
    return entry["file"], proc.returncode, res


def resolve(name, classes):
    name = re.sub(r"^(const |struct |class )+", "", name).split("<")[0].strip()
    if name.startswith("zov::"):
        name = name[len("zov::"):]
    if name in classes:
        return name
    for cls in classes:
        if cls.endswith("::" + name):
            return cls
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "test"))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--clang", default="clang++-14")
    parser.add_argument("--only", default="", help="regular expression: limit to these translation units")
    parser.add_argument("--json", default="", help="also write the rows to this file")
    parser.add_argument("--cache", default="", help="keep each unit's result here, keyed by what it reads")
    parser.add_argument("--test-writes", action="store_true",
                        help="list instead every product member that tests write, with the product's own writers")
    parser.add_argument("--written-unread", action="store_true",
                        help="list instead the product members the product writes and never reads, and those "
                             "it writes with one constant only")
    opts = parser.parse_args()

    with open(os.path.join(opts.build, "compile_commands.json")) as f:
        entries = json.load(f)
    entries = [e for e in entries if not e["file"].endswith("_pch.hxx.cxx")]
    if opts.only:
        entries = [e for e in entries if re.search(opts.only, e["file"])]

    fields, uses, virtuals = {}, set(), {}
    values, defaults = set(), {}
    class_methods, class_origin, bases = collections.defaultdict(set), {}, {}
    failed = []
    with ProcessPoolExecutor(max_workers=opts.jobs) as pool:
        for n, (unit, rc, res) in enumerate(pool.map(census_unit, [(e, opts.clang, opts.cache) for e in entries]), 1):
            print("[%d/%d] %s" % (n, len(entries), os.path.relpath(unit, ROOT)), file=sys.stderr)
            if rc != 0:
                failed.append(unit)  # clang recovers: what it parsed still counts
            for k, v in res["fields"].items():
                fields.setdefault(k, tuple(v))
            uses.update(tuple(u) for u in res["uses"])
            values.update(tuple(v) for v in res.get("values", []))
            for k, v in res.get("defaults", {}).items():
                defaults.setdefault(k, v)
            for k, v in res["virtuals"].items():
                virtuals.setdefault(k, v)
            for k, v in res["class_methods"].items():
                class_methods[k].update(v)
            for k, v in res["class_origin"].items():
                class_origin.setdefault(k, v)
            bases.update(res["bases"])

    by_key = collections.defaultdict(list)
    for key, kind, org, where in uses:
        by_key[key].append((kind, org, where))

    if opts.test_writes:
        return report_test_writes(fields, by_key, opts)
    if opts.written_unread:
        return report_written_unread(fields, by_key, values, defaults, opts)

    rows = []
    for key, (org, where, in_class, const) in sorted(fields.items()):
        if org != "product" or const:
            continue
        u = by_key.get(key, [])
        product_reads = [w for k, o, w in u if o == "product" and k == "read"]
        if not product_reads:
            continue
        product_writes = [k for k, o, w in u if o == "product" and k not in ("read", "init")]
        if product_writes:
            continue
        test_writes = sorted({w for k, o, w in u if o == "test" and k not in ("read",)})
        verdict = "written only by tests" if test_writes else "written only by its initialiser"
        rows.append({"member": key, "declared": where, "status": verdict, "read_at": sorted(set(product_reads))[:3],
                     "test_writes": test_writes[:3]})

    # Virtual members of product classes whose every override is a test's.
    classes = set(class_methods) | set(class_origin)
    parents = {cls: [p for p in (resolve(b, classes) for b in bs) if p] for cls, bs in bases.items()}

    def ancestors(cls, seen=None):
        seen = seen if seen is not None else set()
        for p in parents.get(cls, []):
            if p not in seen:
                seen.add(p)
                ancestors(p, seen)
        return seen

    overriders = collections.defaultdict(set)
    for cls, names in class_methods.items():
        for base in ancestors(cls):
            for name in names:
                if base + "::" + name in virtuals:
                    overriders[base + "::" + name].add(cls)
    virtual_rows = []
    for member, where in sorted(virtuals.items()):
        over = overriders.get(member, set())
        if over and all(class_origin.get(c) == "test" for c in over):
            virtual_rows.append({"member": member, "declared": where, "status": "overridden only by tests",
                                 "overridden_by": sorted(over)[:4]})

    for row in rows + virtual_rows:
        extra = row.get("test_writes") or row.get("overridden_by") or []
        print("%-60s %-34s %s%s" % (row["member"], row["status"], row["declared"],
                                    ("  [" + ", ".join(extra) + "]") if extra else ""))
    print("%d members, %d virtual members; %d translation units, %d with compile errors" %
          (len(rows), len(virtual_rows), len(entries), len(failed)), file=sys.stderr)
    for unit in failed:
        print("  with errors: " + unit, file=sys.stderr)
    if opts.json:
        with open(opts.json, "w") as f:
            json.dump({"members": rows, "virtuals": virtual_rows}, f, indent=1)
    return 0


def report_test_writes(fields, by_key, opts):
    """Every product member a test writes by hand, grouped by member, with where the product
    itself writes it. Building a whole record in a test (an aggregate or a whole assignment)
    is listed apart: it sets every member at once, as a definition reader would."""
    rows = []
    for key, (org, where, in_class, const) in sorted(fields.items()):
        if org != "product" or const:
            continue
        u = by_key.get(key, [])
        direct = sorted({(k, w) for k, o, w in u
                         if o == "test" and k not in ("read", "init", "aggregate", "whole", "rmw", "mutate")})
        whole = sorted({w for k, o, w in u if o == "test" and k in ("aggregate", "whole")})
        if not direct and not whole:
            continue
        product = sorted({"%s %s" % (k, w) for k, o, w in u if o == "product" and k not in ("read", "rmw", "mutate")})
        rows.append({"member": key, "declared": where, "test_writes": ["%s %s" % kw for kw in direct],
                     "whole_record_in_tests": whole, "product_writes": product})
    for row in rows:
        if not row["test_writes"]:
            continue
        print("%s  (%s)" % (row["member"], row["declared"]))
        print("    tests:   " + "; ".join(row["test_writes"]))
        print("    product: " + ("; ".join(row["product_writes"][:6]) or "none"))
    print("%d members written by tests by hand, %d more only built whole" %
          (sum(1 for r in rows if r["test_writes"]), sum(1 for r in rows if not r["test_writes"])), file=sys.stderr)
    if opts.json:
        with open(opts.json, "w") as f:
            json.dump({"test_writes": rows}, f, indent=1)
    return 0


# Kinds of use that write the member.
WRITE_KINDS = {"assign", "address", "reference", "method", "constructor", "aggregate", "whole"}


def report_written_unread(fields, by_key, values, defaults, opts):
    """Two lists over the product's members (tests neither read nor write for them):
    (a) members the product writes that nothing in the product reads (a compound assignment
        or ++ reads only the member itself; a container's push_back, clear and the like
        read nothing of it);
    (b) members whose every product write is a plain assignment of one and the same
        constant, whatever the in-class initialiser; the initialiser is shown beside it, so
        that a flag only ever cleared (the constant is its default) stands out."""
    stored = collections.defaultdict(set)
    for key, org, where, text in values:
        if org == "product":
            stored[key].add((where, text))
    unread, single = [], []
    for key, (org, where, in_class, const) in sorted(fields.items()):
        if org != "product" or const:
            continue
        u = by_key.get(key, [])
        writes = sorted({w for k, o, w in u if o == "product" and k in WRITE_KINDS})
        if not writes:
            continue
        reads = [w for k, o, w in u if o == "product" and k == "read"]
        test_reads = sorted({w for k, o, w in u if o == "test" and k == "read"})
        if not reads:
            unread.append({"member": key, "declared": where, "writes": writes, "test_reads": len(test_reads)})
        kinds = {k for k, o, w in u if o == "product" and k in WRITE_KINDS}
        texts = {text for _, text in stored.get(key, ())}
        if kinds == {"assign"} and len(texts) == 1 and None not in texts:
            single.append({"member": key, "declared": where, "value": next(iter(texts)),
                           "default": defaults.get(key) if in_class else None, "writes": writes,
                           "reads": len(set(reads))})
    print("# (a) written by the product, read nowhere in it")
    for row in unread:
        print("%-60s %s  writes: %s%s" % (row["member"], row["declared"], ", ".join(row["writes"][:4]),
                                          "  (tests read it)" if row["test_reads"] else ""))
    print("# (b) written by the product with one constant only")
    for row in single:
        default = row["default"] if row["default"] is not None else "-"
        print("%-60s = %-10s default %-10s %s  writes: %s%s" % (
            row["member"], row["value"], default, row["declared"], ", ".join(row["writes"][:4]),
            "" if row["reads"] else "  (never read)"))
    print("%d members written and never read, %d written with one constant only" % (len(unread), len(single)),
          file=sys.stderr)
    if opts.json:
        with open(opts.json, "w") as f:
            json.dump({"written_unread": unread, "one_constant": single}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
