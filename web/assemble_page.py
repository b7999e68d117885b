#!/usr/bin/env python3
"""Puts the page together: web/index.html with the code page tables in its
script and, in a script element of its own that the page starts as its
worker, the engine (WebAssembly inlined), the zip writer and the worker's
script. The result is one file that needs nothing else.

    assemble_page.py PAGE CODE_PAGES_JSON ENGINE_JS ZIP_JS WORKER_JS OUTPUT
"""
import json
import sys


def inlined(name, text):
    # Inside a script element only these could end it early or change how
    # the rest is parsed.
    for sequence in ('</script', '<!--', '<script'):
        if sequence in text.lower():
            sys.exit(f'assemble_page: {name} holds "{sequence}", which cannot stand inside a script element')
    return text


def main():
    page_path, tables_path, engine_path, zip_path, worker_path, output_path = sys.argv[1:]
    page = open(page_path, encoding='utf-8').read()
    tables = json.load(open(tables_path, encoding='utf-8'))
    table_text = json.dumps(tables, ensure_ascii=True).replace('<', '\\u003c')
    worker = '\n'.join(inlined(path, open(path, encoding='utf-8').read()) for path in (engine_path, zip_path, worker_path))
    for marker in ('<!--@WORKER@-->', '/*@CODE_PAGES@*/ {}'):
        if page.count(marker) != 1:
            sys.exit(f'assemble_page: {page_path} must hold {marker} once')
    page = page.replace('/*@CODE_PAGES@*/ {}', table_text)
    page = page.replace('<!--@WORKER@-->', '<script type="text/x-zedevu-worker" id="worker-source">\n' + worker + '\n</script>')
    with open(output_path, 'w', encoding='utf-8') as output:
        output.write(page)


main()
