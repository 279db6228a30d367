#!/usr/bin/env python3
"""The game's translations in gettext's formats (po/).

  tools/po.py update            the template from the data, then each po/LL.po merged with it
                                (run after a text of the data changed, then translate)
  tools/po.py check             fails when the template is out of step with the data, or a
                                catalogue with the template (the test runs this)
  tools/po.py compile PO OUT    a catalogue as the game's compact table (JSON)
  tools/po.py chars OUT TABLE...  the characters the tables use, for the font cutter
  tools/po.py names OUT         the letters of the languages' own names that DejaVu lacks, for
                                the cut every other language draws them with
  tools/po.py desktop|metainfo|manifest TEMPLATE OUT DIR
                                the menu entry, the AppStream metadata or the web manifest with
                                the translations of DIR's outside-LL.json (or LL.json tables)

update and check read the data's texts with the tiledrift-texts tool (--texts EXE, default
build/release/tiledrift-texts; --data DIR, default assets/).
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PO = os.path.join(ROOT, 'po')
POT = os.path.join(PO, 'tiledrift.pot')
HEADER = ('Project-Id-Version: tiledrift\\n"\n"Report-Msgid-Bugs-To: \\n"\n'
          '"MIME-Version: 1.0\\n"\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
          '"Content-Transfer-Encoding: 8bit\\n"\n'
          '"Plural-Forms: nplurals=INTEGER; plural=EXPRESSION;\\n')


def fail(message):
    sys.stderr.write('tools/po.py: ' + message + '\n')
    sys.exit(1)


def quote(text):
    out = text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\t', '\\t')
    return '"' + out + '"'


# ---- The data's texts -----------------------------------------------------------------

def data_texts(texts_tool, data):
    """[(msgid, counts, [where])] in the data's reading order."""
    command = [texts_tool] + (['--data', data] if data else []) + ['list']
    try:
        listed = subprocess.run(command, capture_output=True, text=True)
    except OSError as e:
        fail('cannot run %s (%s): build it first (cmake --build build/release --target '
             'tiledrift-texts), or name it with --texts' % (texts_tool, e.strerror))
    if listed.returncode != 0:
        fail('%s cannot read the data:\n%s' % (texts_tool, listed.stderr))
    order, seen = [], {}
    for t in json.loads(listed.stdout):
        if t['msgid'] not in seen:
            seen[t['msgid']] = (t['counts'], [])
            order.append(t['msgid'])
        seen[t['msgid']][1].append(t['where'])
    return [(m, seen[m][0], seen[m][1]) for m in order]


# A value the game fills in as it shows the text ("${name}"), beside the settings' names
# ("{MaxRoundTime}"), which it fills in as it loads.
LIVE = re.compile(r'\$\{[A-Za-z]+\}')
SETTING = re.compile(r'(?<!\$)\{[A-Za-z.]*\}')


def template(texts):
    out = ['# The texts the player sees, from the designer data (tools/po.py update writes this).',
           'msgid ""', 'msgstr ""', '"' + HEADER + '"', '']
    for msgid, counts, wheres in texts:
        for where in wheres:
            file, _, place = where.partition(': ')
            out.append('#. ' + place)
        for file in sorted({w.partition(': ')[0] for w in wheres}):
            out.append('#: ' + file)
        if LIVE.search(msgid):
            # The game fills ${name} as it shows the text: msgfmt --check then holds each
            # translation to the names of the English text.
            out.append('#, sh-format')
        out.append('msgid ' + quote(msgid))
        if counts:
            out += ['msgid_plural ' + quote(msgid), 'msgstr[0] ""', 'msgstr[1] ""']
        else:
            out.append('msgstr ""')
        out.append('')
    return '\n'.join(out)


# ---- Catalogues -----------------------------------------------------------------------

def unquote(s, where):
    s = s.strip()
    if len(s) < 2 or s[0] != '"' or s[-1] != '"':
        fail('%s: a string in quotes is expected' % where)
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 't': '\t'}.get(m.group(1), m.group(1)), s[1:-1])


def read_po(path):
    """{msgid: entry}, entry = {'plural': bool, 'forms': [..], 'fuzzy': bool}, and the header.
    Entries are separated by blank lines, as gettext's tools write them."""
    entries = {}
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    block, first = [], 1
    for number, line in enumerate(lines + [''], 1):
        if line.strip():
            if not block:
                first = number
            block.append((number, line))
            continue
        if not block:
            continue
        entry, key, flags = {'forms': {}}, None, ''
        for n, text in block:
            where = '%s:%d' % (os.path.relpath(path, ROOT), n)
            if text.startswith('#~'):
                entry = None
                break
            if text.startswith('#,'):
                flags += text[2:]
                continue
            if text.startswith('#'):
                continue
            m = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(.*)', text)
            if m:
                key = ('form', int(m.group(2) or 0)) if m.group(1).startswith('msgstr') else m.group(1)
                value = unquote(m.group(3), where)
            elif text.startswith('"') and key is not None:
                value = None
                addition = unquote(text, where)
            else:
                fail('%s: cannot read "%s"' % (where, text))
            if isinstance(key, tuple):
                entry['forms'][key[1]] = entry['forms'].get(key[1], '') + (value if value is not None else addition)
            else:
                entry[key] = entry.get(key, '') + (value if value is not None else addition)
        block = []
        if entry is None or 'msgid' not in entry:
            continue
        entry['fuzzy'] = 'fuzzy' in flags
        entry['plural'] = 'msgid_plural' in entry
        entry['forms'] = [entry['forms'][i] for i in sorted(entry['forms'])]
        entry['line'] = first
        entries[entry['msgid']] = entry
    header = entries.pop('', {'forms': ['']})['forms'][0]
    return entries, header


def plural_rule(header, path):
    m = re.search(r'Plural-Forms:\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=\s*([^;\n]+);?', header)
    if not m:
        fail('%s: the header has no Plural-Forms' % os.path.relpath(path, ROOT))
    return int(m.group(1)), m.group(2).strip()


def msgfmt_check(path):
    done = subprocess.run(['msgfmt', '--check', '--output-file=/dev/null', path],
                          capture_output=True, text=True)
    if done.returncode != 0:
        fail('msgfmt --check %s:\n%s' % (os.path.relpath(path, ROOT), done.stderr))


def languages():
    return sorted(f[:-3] for f in os.listdir(PO) if f.endswith('.po'))


def compile_table(po, out):
    msgfmt_check(po)
    entries, header = read_po(po)
    _, rule = plural_rule(header, po)
    language = os.path.basename(po)[:-3]
    messages = {}
    for msgid, e in entries.items():
        if e['fuzzy'] or not all(e['forms']):
            continue  # untranslated: the English text shows
        messages[msgid] = e['forms'] if e['plural'] else e['forms'][0]
    table = {'language': language, 'plural': rule, 'messages': messages}
    # The numbers of settings in the texts: 1,5 rather than 1.5 where the language writes so.
    decimal = re.search(r'X-Decimal-Separator:\s*(\S)', header)
    if decimal and decimal.group(1) != '.':
        table['decimal'] = decimal.group(1)
    write(out, json.dumps(table, ensure_ascii=False, separators=(',', ':'), sort_keys=True) + '\n')


def write(path, text):
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


# ---- Commands -------------------------------------------------------------------------

def update(texts):
    write(POT, template(texts))
    for language in languages():
        po = os.path.join(PO, language + '.po')
        for command in (['msgmerge', '--quiet', '--update', '--backup=none', '--no-fuzzy-matching',
                         '--no-wrap', po, POT],
                        ['msgattrib', '--no-obsolete', '--no-wrap', '--output-file=' + po, po]):
            if subprocess.run(command).returncode != 0:
                fail(' '.join(command) + ' failed')
    print('po/tiledrift.pot and %d catalogues are up to date; translate the entries with an '
          'empty msgstr' % len(languages()))


def check(texts):
    run = 'run tools/po.py update'
    expected = template(texts)
    with open(POT, encoding='utf-8') as f:
        have = f.read()
    wanted = {m for m, _, _ in texts}
    pot_entries, _ = read_po(POT)
    problems = []
    for msgid in wanted - set(pot_entries):
        where = next(w for m, _, ws in texts if m == msgid for w in ws)
        problems.append('po/tiledrift.pot lacks the new text %s (%s): %s, then translate it'
                        % (quote(msgid), where, run))
    for msgid in set(pot_entries) - wanted:
        problems.append('po/tiledrift.pot has %s, which the data no longer has: %s'
                        % (quote(msgid), run))
    if not problems and have != expected:
        problems.append('po/tiledrift.pot is out of step with the data (places or order): ' + run)
    # A changed text: one line for it, not one more for each catalogue, which update mends too.
    stale_template = bool(problems)
    for language in languages():
        po = os.path.join(PO, language + '.po')
        msgfmt_check(po)
        entries, header = read_po(po)
        nplurals, _ = plural_rule(header, po)
        for msgid in [] if stale_template else sorted(set(entries) - wanted):
            problems.append('po/%s.po has %s, which the data no longer has: %s'
                            % (language, quote(msgid), run))
        for msgid in [] if stale_template else sorted(wanted - set(entries)):
            problems.append('po/%s.po lacks %s: %s' % (language, quote(msgid), run))
        for msgid, e in entries.items():
            counts = next((c for m, c, _ in texts if m == msgid), e['plural'])
            if e['plural'] != counts:
                problems.append('po/%s.po: %s %s plural forms: %s' % (
                    language, quote(msgid), 'needs' if counts else 'has no number for', run))
            elif e['plural'] and len(e['forms']) != nplurals:
                problems.append('po/%s.po: %s needs %d plural forms' % (language, quote(msgid), nplurals))
            names = sorted(SETTING.findall(msgid))
            for form in e['forms']:
                if form and sorted(SETTING.findall(form)) != names:
                    problems.append('po/%s.po: the translation %s of %s must name %s' % (
                        language, quote(form), quote(msgid), ' '.join(names) or 'no setting'))
    if problems:
        fail('\n'.join(problems))
    print('po/: the template and %d catalogues match the data' % len(languages()))
    for language in languages():
        entries, _ = read_po(os.path.join(PO, language + '.po'))
        open_ones = [m for m, e in entries.items() if e['fuzzy'] or not all(e['forms'])]
        if open_ones:
            print('po/%s.po: %d texts untranslated (they show in English): %s'
                  % (language, len(open_ones), ', '.join(quote(m) for m in sorted(open_ones))))


# The settings' language row names each language in its own words (menus/Settings.h), in
# whatever language the game is in: every cut has their letters.
LANGUAGE_NAMES = '日本語 한국어 简体中文'


def chars(out, tables):
    used = set(chr(c) for c in range(0x20, 0x7F)) | set(LANGUAGE_NAMES)
    for table in tables:
        with open(table, encoding='utf-8') as f:
            for forms in json.load(f)['messages'].values():
                for text in forms if isinstance(forms, list) else [forms]:
                    used.update(text)
    write(out, ''.join(sorted(used)) + '\n')


def outside_texts(folder):
    """{language: {name: text}} of folder's outside-LL.json, English first."""
    found = {}
    for f in sorted(os.listdir(folder)):
        m = re.match(r'outside-(.+)\.json$', f)
        if m:
            with open(os.path.join(folder, f), encoding='utf-8') as g:
                found[m.group(1)] = json.load(g)
    if 'en' not in found:
        fail('%s has no outside-en.json' % folder)
    return found


def english_names(found):
    """{English text: name}, whitespace as one space."""
    return {' '.join(t.split()): n for n, t in found['en'].items()}


def desktop(template_file, out, folder):
    found = outside_texts(folder)
    english = english_names(found)
    lines = []
    with open(template_file, encoding='utf-8') as f:
        for line in f.read().splitlines():
            lines.append(line)
            key, eq, value = line.partition('=')
            if key in ('Name', 'GenericName', 'Comment') and eq:
                name = english.get(' '.join(value.split()))
                if name is None:
                    fail('%s: %s=%s is in no text of assets/texts.json' % (template_file, key, value))
                for language, texts in found.items():
                    if language != 'en' and texts[name] != found['en'][name]:
                        lines.append('%s[%s]=%s' % (key, language, texts[name]))
    write(out, '\n'.join(lines) + '\n')


def metainfo(template_file, out, folder):
    found = outside_texts(folder)
    english = english_names(found)
    with open(template_file, encoding='utf-8') as f:
        text = f.read()
    lang_attr = '{http://www.w3.org/XML/1998/namespace}lang'
    tree = ET.ElementTree(ET.fromstring(text))
    for parent in tree.iter():
        children = list(parent)
        for child in children:
            if child.tag not in ('name', 'summary', 'p', 'li', 'caption') or lang_attr in child.attrib:
                continue
            source = ' '.join((child.text or '').split())
            name = english.get(source)
            if name is None:
                fail('%s: <%s>%s</%s> is in no text of assets/texts.json'
                     % (template_file, child.tag, source, child.tag))
            at = list(parent).index(child)
            for language, texts in found.items():
                if language == 'en' or texts[name] == found['en'][name]:
                    continue
                copy = ET.Element(child.tag, {lang_attr: language.replace('_', '-')})
                copy.text = texts[name]
                copy.tail = child.tail
                at += 1
                parent.insert(at, copy)
    ET.indent(tree, space='  ')
    write(out, '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(tree.getroot(), encoding='unicode') + '\n')


def manifest(template_file, out, folder):
    """OUT is a folder: manifest.webmanifest and manifest.LL.webmanifest for each table."""
    with open(template_file, encoding='utf-8') as f:
        base = json.load(f)
    write(os.path.join(out, 'manifest.webmanifest'), json.dumps(base, ensure_ascii=False, indent=2) + '\n')
    for f in sorted(os.listdir(folder)):
        if not re.match(r'[a-z]{2,3}(_[A-Z]{2})?\.json$', f):
            continue
        with open(os.path.join(folder, f), encoding='utf-8') as g:
            table = json.load(g)
        copy = dict(base)
        for key in ('name', 'short_name', 'description'):
            copy[key] = table['messages'].get(base[key], base[key])
        copy['lang'] = table['language'].replace('_', '-')
        write(os.path.join(out, 'manifest.%s.webmanifest' % table['language']),
              json.dumps(copy, ensure_ascii=False, indent=2) + '\n')


def main(argv):
    args, texts_tool, data = [], os.path.join(ROOT, 'build', 'release', 'tiledrift-texts'), None
    i = 0
    while i < len(argv):
        if argv[i] in ('--texts', '--data') and i + 1 < len(argv):
            if argv[i] == '--texts':
                texts_tool = argv[i + 1]
            else:
                data = argv[i + 1]
            i += 2
            continue
        args.append(argv[i])
        i += 1
    if not args:
        fail('say what to do:\n' + __doc__)
    command = args[0]
    if command in ('update', 'check') and len(args) == 1:
        texts = data_texts(texts_tool, data)
        (update if command == 'update' else check)(texts)
    elif command == 'compile' and len(args) == 3:
        compile_table(args[1], args[2])
    elif command == 'chars' and len(args) >= 2:
        chars(args[1], args[2:])
    elif command == 'names' and len(args) == 2:
        write(args[1], ''.join(sorted(set(LANGUAGE_NAMES) - {' '})) + '\n')
    elif command in ('desktop', 'metainfo', 'manifest') and len(args) == 4:
        globals()[command](args[1], args[2], args[3])
    else:
        fail('cannot read the arguments ' + ' '.join(argv) + '\n' + __doc__)


if __name__ == '__main__':
    main(sys.argv[1:])
