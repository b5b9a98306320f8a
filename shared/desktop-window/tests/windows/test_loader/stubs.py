#!/usr/bin/env python3
"""Writes, for each WebView2 interface named, a C++ class that implements every method of it and of
the interfaces it derives from (IUnknown aside) by recording the call as unexpected and failing
with E_NOTIMPL. The test loader's objects derive from these and override what they implement, so
that they are the SDK's own interfaces, whatever its version adds, and no call goes unseen.

    stubs.py WebView2.h OUT.h Interface...
"""
import re
import sys


def interfaces(header):
    found = {}
    pattern = re.compile(r'MIDL_INTERFACE\("[^"]+"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n    \};', re.S)
    method = re.compile(r'virtual\s+(?:/\*.*?\*/\s*)?(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\((.*?)\)\s*=\s*0;', re.S)
    for match in pattern.finditer(header):
        name, base, body = match.groups()
        methods = []
        for returns, method_name, parameters in method.findall(body):
            if returns != 'HRESULT':
                raise SystemExit(f'stubs.py: {name}.{method_name} returns {returns}')
            parameters = re.sub(r'/\*.*?\*/', '', parameters)
            parameters = ' '.join(parameters.split())
            methods.append((method_name, parameters))
        found[name] = (base, methods)
    return found


def main():
    header_path, out_path, *wanted = sys.argv[1:]
    with open(header_path, encoding='utf-8', errors='replace') as f:
        known = interfaces(f.read())
    lines = ['// Written by stubs.py from the WebView2 SDK\'s header; do not edit.', '#pragma once',
             '#include <WebView2.h>', '', '// The stubs take every parameter and use none.',
             '#pragma GCC diagnostic ignored "-Wunused-parameter"', '', 'namespace kestrel::test_loader {', '',
             'HRESULT unexpected_call(const char* method);', '']
    for name in wanted:
        if name not in known:
            raise SystemExit(f'stubs.py: no interface {name} in {header_path}')
        chain = []
        current = name
        while current in known:
            chain.append(current)
            current = known[current][0]
        lines.append(f'class Stub{name} : public {name} {{')
        lines.append('public:')
        for interface in reversed(chain):
            for method_name, parameters in known[interface][1]:
                lines.append(f'    HRESULT STDMETHODCALLTYPE {method_name}({parameters}) override {{')
                lines.append(f'        return unexpected_call("{interface}.{method_name}");')
                lines.append('    }')
        lines.append('};')
        lines.append('')
    lines.append('}  // namespace kestrel::test_loader')
    with open(out_path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
