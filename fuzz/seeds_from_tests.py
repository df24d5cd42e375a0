#!/usr/bin/env python3
# Seeds a fuzz corpus with the string literals of test sources:
#   fuzz/seeds_from_tests.py DEST MIN_BYTES REGEX TEST.cpp...
# Each literal (plain or raw, C++ escapes decoded) of at least MIN_BYTES bytes
# that REGEX finds a match in becomes one file of DEST, named by its hash.
# The corpora in fuzz/corpus/ were made this way from the tests of the code
# each target reads (see fuzz/README.md).
import re, sys, os, hashlib
def literals(src):
    out=[]
    i=0
    pat=re.compile(r'R"([^(]*)\(|"')
    while True:
        m=pat.search(src,i)
        if not m: break
        if m.group(0).startswith('R'):
            d=m.group(1); end=src.find(')'+d+'"',m.end())
            if end<0: break
            out.append(src[m.end():end].encode()); i=end+len(d)+2; continue
        # skip char literals / includes
        j=m.end(); buf=bytearray()
        while j<len(src) and src[j]!='"':
            c=src[j]
            if c=='\n': break
            if c=='\\':
                n=src[j+1]
                if n=='x':
                    k=j+2; h=''
                    while k<len(src) and src[k] in '0123456789abcdefABCDEF': h+=src[k]; k+=1
                    buf.append(int(h,16)&0xff); j=k; continue
                if n in 'uU':
                    L=4 if n=='u' else 8
                    buf+=chr(int(src[j+2:j+2+L],16)).encode('utf-8','surrogatepass'); j+=2+L; continue
                if n in '01234567':
                    k=j+1; o=''
                    while k<len(src) and len(o)<3 and src[k] in '01234567': o+=src[k]; k+=1
                    buf.append(int(o,8)); j=k; continue
                buf+= {'n':b'\n','t':b'\t','r':b'\r','"':b'"','\\':b'\\',"'":b"'",'0':b'\0','f':b'\f','b':b'\b','a':b'\a','v':b'\v','?':b'?'}.get(n,n.encode()); j+=2; continue
            buf+=c.encode(); j+=1
        out.append(bytes(buf)); i=j+1
    return out
dest=sys.argv[1]; minlen=int(sys.argv[2]); filt=sys.argv[3]
os.makedirs(dest,exist_ok=True)
n=0
for f in sys.argv[4:]:
    for lit in literals(open(f,encoding='utf-8').read()):
        if len(lit)<minlen or not re.search(filt.encode(),lit): continue
        name=hashlib.sha1(lit).hexdigest()[:16]
        open(os.path.join(dest,name),'wb').write(lit); n+=1
print(dest,n)
