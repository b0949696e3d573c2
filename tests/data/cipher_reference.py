#!/usr/bin/env python3
# A second implementation of the program's cipher (protocol/CCrypto), written
# separately from the C++ code from the description of its modes and trailer.
# Prints the cipher texts that tests/protocol/test_CCrypto.cpp expects.
import hashlib, struct, sys
def primes(n):
    out=[];c=2
    while len(out)<n:
        if all(c%p for p in out): out.append(c)
        c+=1
    return out
def icbrt(n):
    x=1<<((n.bit_length()+2)//3)
    while True:
        y=(2*x+n//(x*x))//3
        if y>=x: break
        x=y
    while x**3>n: x-=1
    while (x+1)**3<=n: x+=1
    return x
import math
P=primes(64)
K=[icbrt(p<<96)&0xffffffff for p in P]
H0=[math.isqrt(p<<64)&0xffffffff for p in P[:8]]
M=0xffffffff
rotr=lambda x,n:((x>>n)|(x<<(32-n)))&M
def expand(w):
    w=list(w)
    for t in range(16,64):
        s0=rotr(w[t-15],7)^rotr(w[t-15],18)^(w[t-15]>>3)
        s1=rotr(w[t-2],17)^rotr(w[t-2],19)^(w[t-2]>>10)
        w.append((s1+w[t-7]+s0+w[t-16])&M)
    return w
def hash_mode(msg, acc):
    n=len(msg)
    m=msg+b'\x80'+b'\0'*((55-n)%64)+struct.pack('>Q',n*8)
    h=list(H0)
    for off in range(0,len(m),64):
        w=expand(struct.unpack('>16I',m[off:off+64]))
        a,b,c,d,e,f,g,hh=h
        for t in range(64):
            S1=rotr(e,6)^rotr(e,11)^rotr(e,25); ch=(e&f)^(~e&g)
            t1=(hh+S1+ch+K[t]+w[t])&M
            S0=rotr(a,2)^rotr(a,13)^rotr(a,22); mj=(a&b)^(a&c)^(b&c)
            hh,g,f,e,d,c,b,a=g,f,e,(d+t1)&M,c,b,a,(t1+S0+mj)&M
        h=[(x+y)&M for x,y in zip(h,[a,b,c,d,e,f,g,hh])]
        for i in range(16): acc[i]^=w[48+i]
    return h
def keystream(key, data):
    out=bytearray(data)
    for off in range(0,len(out),64):
        ks=expand(key)[48:64]
        words=struct.unpack('<16I',out[off:off+64])
        out[off:off+64]=struct.pack('<16I',*[x^y for x,y in zip(words,ks)])
        key=[x^y for x,y in zip(key,ks)]
    return bytes(out)
def crypt(src, pwd, cmd, addsha, addtime, x, stamp):
    c=0 if addsha==0 else ((addsha-1)&7)+1
    L=len(src); T=4*c+(4 if addtime else 0)+len(x)
    if cmd and T>=L: return None
    A=[0]*16
    V=hash_mode(pwd,A)+[0]
    if not cmd and addtime: V[c]=stamp&M
    if cmd and T>len(x):
        R=struct.unpack('<%dI'%(c+(1 if addtime else 0)), src[L-T:L-T+4*c+(4 if addtime else 0)])
        if addtime: V[c]=R[c]
        if c>0 and list(V[:c])!=list(R[:c]): return None
    Q=struct.pack('<9I',*V)+pwd
    hash_mode(Q,A)
    N=L-T if cmd else L+T
    payload=src[:L-T] if cmd else src
    buf=payload+b'\0'*(-(-N//64)*64-len(payload))
    buf=bytearray(keystream(A,buf) if buf else b'')
    if not cmd and T>0:
        buf[L:L+4*c+(4 if addtime else 0)]=Q[:4*c+(4 if addtime else 0)]
        buf[L+4*c+(4 if addtime else 0):L+T]=x
    return bytes(buf[:N])
assert bytes(b''.join(struct.pack('>I',w) for w in hash_mode(b'abc',[0]*16)))==hashlib.sha256(b'abc').digest()
stamp=1798137005  # 2026-12-24 18:30:05 UTC
cases=[(b'Hallo Welt', b'abc', 8, True, b''), (bytes(range(200)), b'sessionkey', 8, True, b'\x01'), (b'Kennwort', bytes(range(1,129)), 0, False, b'')]
for src,pwd,c,t,x in cases:
    out=crypt(src,pwd,False,c,t,x,stamp)
    assert crypt(out,pwd,True,c,t,x,0)==src
    print(out.hex())
