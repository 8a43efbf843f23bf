#!/usr/bin/env python3
"""Compiles the CLDR cardinal plural rules (plurals.xml) into C++.

Writes src/fluent/plural_rules.cpp (one function per rule set and a sorted locale table) and
tests/fluent/plural_samples.inc (the @integer and @decimal samples of every rule set, for the
tests). With --check it compares the generated text with the files instead of writing them and
exits 1 when they differ; it exits 77 when the CLDR file is absent.
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

DEFAULT_XML = "/usr/share/unicode/cldr/common/supplemental/plurals.xml"
CATEGORIES = ["zero", "one", "two", "few", "many", "other"]
CATEGORY_ENUM = {name: name.capitalize() for name in CATEGORIES}


class RuleSyntaxError(Exception):
    pass


def tokenize(text):
    tokens = re.findall(r"\.\.|!=|=|%|,|[a-z]+|\d+", text)
    if "".join(tokens) != re.sub(r"\s+", "", text):
        raise RuleSyntaxError("unexpected characters in rule: " + text)
    return tokens


class RuleCompiler:
    """condition := and ('or' and)*; and := relation ('and' relation)*;
    relation := operand ('%' value)? ('=' | '!=') range (',' range)*; range := value ('..' value)?"""

    def __init__(self, text):
        self.tokens = tokenize(text)
        self.index = 0

    def peek(self):
        return self.tokens[self.index] if self.index < len(self.tokens) else None

    def take(self, expected=None):
        token = self.peek()
        if token is None or (expected is not None and token != expected):
            raise RuleSyntaxError("expected %r, found %r" % (expected, token))
        self.index += 1
        return token

    def compile(self):
        if not self.tokens:
            return None
        result = self.condition()
        if self.peek() is not None:
            raise RuleSyntaxError("trailing tokens: %r" % self.tokens[self.index:])
        return result

    def condition(self):
        parts = [self.and_condition()]
        while self.peek() == "or":
            self.take()
            parts.append(self.and_condition())
        return " || ".join("(%s)" % p for p in parts) if len(parts) > 1 else parts[0]

    def and_condition(self):
        parts = [self.relation()]
        while self.peek() == "and":
            self.take()
            parts.append(self.relation())
        return " && ".join(parts)

    def value(self):
        token = self.take()
        if not token.isdigit():
            raise RuleSyntaxError("expected a number, found %r" % token)
        return int(token)

    def relation(self):
        operand = self.take()
        if operand not in ("n", "i", "v", "w", "f", "t", "e", "c"):
            raise RuleSyntaxError("unknown operand %r" % operand)
        modulus = None
        if self.peek() == "%":
            self.take()
            modulus = self.value()
        operator = self.take()
        if operator not in ("=", "!="):
            raise RuleSyntaxError("unknown operator %r" % operator)
        ranges = []
        while True:
            low = self.value()
            high = low
            if self.peek() == "..":
                self.take()
                high = self.value()
            ranges.append((low, high))
            if self.peek() != ",":
                break
            self.take()
        # n is the absolute value: it equals an integer only when its fraction is zero, so a
        # relation on n reads the integer digits and requires t = 0.
        field = {"n": "i", "c": "e"}.get(operand, operand)
        subject = "o.%s" % field if modulus is None else "o.%s %% %du" % (field, modulus)
        tests = []
        for low, high in ranges:
            if low == high:
                tests.append("%s == %du" % (subject, low))
            elif low == 0:
                tests.append("%s <= %du" % (subject, high))
            else:
                tests.append("(%s >= %du && %s <= %du)" % (subject, low, subject, high))
        test = tests[0] if len(tests) == 1 else "(%s)" % " || ".join(tests)
        if operand == "n":
            test = "(o.t == 0u && %s)" % test
        return "!%s" % wrap(test) if operator == "!=" else test


def wrap(text):
    return text if text.startswith("(") and text.endswith(")") and balanced_outer(text) else "(%s)" % text


def balanced_outer(text):
    depth = 0
    for index, char in enumerate(text):
        depth += {"(": 1, ")": -1}.get(char, 0)
        if depth == 0 and index != len(text) - 1:
            return False
    return True


def read_rule_sets(path):
    root = ElementTree.parse(path).getroot()
    rule_sets = []
    for plurals in root.iter("plurals"):
        if plurals.get("type") != "cardinal":
            continue
        for rules in plurals.iter("pluralRules"):
            locales = rules.get("locales").split()
            entries = []
            for rule in rules.iter("pluralRule"):
                text = rule.text or ""
                condition, _, samples = text.partition("@")
                samples = "@" + samples if samples else ""
                entries.append((rule.get("count"), condition.strip(), samples.strip()))
            rule_sets.append((locales, entries))
    return rule_sets


def parse_samples(samples):
    """Returns {'integer': text, 'decimal': text} with the ellipsis dropped."""
    found = {}
    for part in re.findall(r"@(integer|decimal)([^@]*)", samples):
        values = [v.strip() for v in part[1].split(",")]
        values = [v for v in values if v and v != "…"]
        found[part[0]] = ", ".join(values)
    return found


def generate(rule_sets, xml_name):
    rules_out = []
    rules_out.append("// Generated by src/fluent/gen_plural_rules.py from CLDR %s; do not edit.\n" % xml_name)
    rules_out.append('#include "fluent/plural_rules.hpp"\n\n')
    rules_out.append("#include <algorithm>\n#include <iterator>\n\n")
    rules_out.append("namespace kwm::fluent::detail {\nnamespace {\n\n")
    rules_out.append("using C = PluralCategory;\n\n")
    table = []
    samples_out = ["// Generated by src/fluent/gen_plural_rules.py from CLDR %s; do not edit.\n" % xml_name,
                   "// {locale, category, integer samples, decimal samples}\n"]
    for number, (locales, entries) in enumerate(rule_sets):
        rules_out.append("// %s\n" % " ".join(locales))
        rules_out.append("C rule_set_%d([[maybe_unused]] const PluralOperands& o) {\n" % number)
        for category, condition, samples in entries:
            if category not in CATEGORY_ENUM:
                raise RuleSyntaxError("unknown category %r" % category)
            compiled = RuleCompiler(condition).compile()
            if category == "other":
                if compiled is not None:
                    raise RuleSyntaxError("the other category has a condition")
                continue
            if compiled is None:
                raise RuleSyntaxError("category %s has no condition" % category)
            rules_out.append("  // %s: %s\n" % (category, condition))
            rules_out.append("  if (%s) return C::%s;\n" % (compiled, CATEGORY_ENUM[category]))
        rules_out.append("  return C::Other;\n}\n\n")
        for locale in locales:
            table.append((locale, number))
        for category, _, samples in entries:
            found = parse_samples(samples)
            samples_out.append('{"%s", "%s", "%s", "%s"},\n' % (
                locales[0], category, found.get("integer", ""), found.get("decimal", "")))
    table.sort()
    rules_out.append("struct LocaleRules {\n  std::string_view locale;\n  PluralRuleFunction rules;\n};\n\n")
    rules_out.append("constexpr LocaleRules kLocaleRules[] = {\n")
    for locale, number in table:
        rules_out.append('    {"%s", rule_set_%d},\n' % (locale, number))
    rules_out.append("};\n\n}  // namespace\n\n")
    rules_out.append(
        "PluralRuleFunction find_plural_rules(std::string_view locale) {\n"
        "  const auto* found = std::lower_bound(\n"
        "      std::begin(kLocaleRules), std::end(kLocaleRules), locale,\n"
        "      [](const LocaleRules& entry, std::string_view key) { return entry.locale < key; });\n"
        "  if (found == std::end(kLocaleRules) || found->locale != locale) return nullptr;\n"
        "  return found->rules;\n"
        "}\n\n"
        "}  // namespace kwm::fluent::detail\n")
    return "".join(rules_out), "".join(samples_out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--xml", default=DEFAULT_XML)
    parser.add_argument("--rules", default=os.path.join(root, "src", "fluent", "plural_rules.cpp"))
    parser.add_argument("--samples", default=os.path.join(root, "tests", "fluent", "plural_samples.inc"))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if not os.path.exists(args.xml):
        print("CLDR plural rules not found at %s (Debian package unicode-cldr-core); skipped" % args.xml)
        return 77
    rules, samples = generate(read_rule_sets(args.xml), os.path.basename(args.xml))
    outputs = [(args.rules, rules), (args.samples, samples)]
    if args.check:
        stale = []
        for path, text in outputs:
            try:
                with open(path, encoding="utf-8") as handle:
                    if handle.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        for path in stale:
            print("out of date with %s: %s (rerun %s)" % (args.xml, path, os.path.basename(__file__)))
        if not stale:
            print("generated plural rules match %s" % args.xml)
        return 1 if stale else 0
    for path, text in outputs:
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
