import random, struct
r = random.Random(20261220)
words = "the of and to in a is that for it as was with be by on not setup archive file window program expand".split()
text = []
while sum(map(len, text)) < 30000:
    text.append(r.choice(words) + (".\r\n" if r.random() < 0.08 else " "))
open("text.txt", "wb").write("".join(text).encode())
recs = b"".join(struct.pack("<IHHB", 0x401000 + 16 * i, r.randrange(64), i % 7, r.randrange(3)) for i in range(4000))
open("records.bin", "wb").write(recs)
open("zeros_then_text.bin", "wb").write(b"\0" * 100 + b"after the zeros some text text text\n" * 20)
open("spaces_then_text.txt", "wb").write(b" " * 100 + b"after the spaces some text text text\n" * 20)
