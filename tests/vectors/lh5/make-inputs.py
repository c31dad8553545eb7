# Deterministic inputs for the jLHA-made LH5 vectors.
import random
r = random.Random(4)
words = "the of and to in is was for on that with as by at from his her an which be this are were or had not but have it they".split()
words += ["".join(r.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(3, 11))) for _ in range(400)]
text = []
while sum(len(w) + 1 for w in text) < 60000:
    text.append(r.choice(words) if r.random() < 0.9 else r.choice(words).capitalize() + ".")
open("text.txt", "w").write(" ".join(text)[:60000])
b = bytearray()
while len(b) < 40000:
    k = r.random()
    if k < 0.3: b += bytes([r.randrange(256)]) * r.randint(1, 300)       # runs
    elif k < 0.6 and len(b) > 9000:                                         # far repeats
        d = r.randint(1, 8192); n = r.randint(3, 300); s = len(b) - d
        for i in range(n): b.append(b[s + i])
    else: b += bytes(r.randrange(256) for _ in range(r.randint(1, 40)))  # noise
open("mixed.bin", "wb").write(bytes(b[:40000]))
open("tiny.txt", "w").write("abracadabra abracadabra\n")
