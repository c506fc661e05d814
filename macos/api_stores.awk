# Reads the disassembly of one function (llvm-objdump -d --print-imm-hex
# --no-show-raw-insn) and prints what it stores through its first two
# pointer arguments, one line each: "VALUE arg1" or "VALUE arg2", VALUE in
# lower-case hex as 0x..., or "? argN" for a value not made of immediates.
# It follows the two ways a compiler writes a constant to memory:
#   x86-64: movl $imm, (%rdi) / (%rsi), or through a register;
#   arm64:  mov/movz/movk (or orr from wzr) into a w register, then
#           str wN, [x0] / [x1].

function hex(s,    v, i, c) {
  s = tolower(s)
  sub(/^[#$]/, "", s)
  sub(/^0x/, "", s)
  v = 0
  for (i = 1; i <= length(s); i++) {
    c = index("0123456789abcdef", substr(s, i, 1))
    if (c == 0) return -1
    v = v * 16 + c - 1
  }
  return v
}
function put(value, to) {
  if (value == "" || value < 0) print "? " to
  else printf "0x%x %s\n", value, to
}
function arg(pointer) {
  if (pointer == "(%rdi)" || pointer == "[x0]" || pointer == "[x0,#0]") return "arg1"
  if (pointer == "(%rsi)" || pointer == "[x1]" || pointer == "[x1,#0]") return "arg2"
  return ""
}

# Instruction lines only: "addr: mnemonic operands", the comment dropped and
# the operands without spaces.
$1 ~ /^[0-9a-f]+:$/ {
  line = $0
  sub(/^[^:]*:[ \t]*/, "", line)
  sub(/[ \t]*(##|;|\/\/).*$/, "", line)
  op = line; sub(/[ \t].*$/, "", op)
  rest = line; sub(/^[^ \t]*[ \t]*/, "", rest); gsub(/[ \t]/, "", rest)
  n = split(rest, o, ",")

  if (op == "movl" && n == 2) {                       # x86-64
    value = substr(o[1], 1, 1) == "$" ? hex(o[1]) : (o[1] in reg ? reg[o[1]] : -1)
    if (substr(o[2], 1, 1) == "%") reg[o[2]] = value
    else if (arg(o[2]) != "") put(value, arg(o[2]))
  } else if ((op == "mov" || op == "movz") && n >= 2 && substr(o[2], 1, 1) == "#") {  # arm64
    shift = n == 3 && o[3] ~ /^lsl#/ ? substr(o[3], 5) + 0 : 0
    reg[o[1]] = hex(o[2]) * 2 ^ shift
  } else if (op == "orr" && n == 3 && o[2] == "wzr" && substr(o[3], 1, 1) == "#") {
    reg[o[1]] = hex(o[3])
  } else if (op == "movk" && n >= 2) {
    shift = n == 3 && o[3] ~ /^lsl#/ ? substr(o[3], 5) + 0 : 0
    old = o[1] in reg ? reg[o[1]] : -1
    if (old < 0) reg[o[1]] = -1
    else reg[o[1]] = int(old / 2 ^ (shift + 16)) * 2 ^ (shift + 16) + hex(o[2]) * 2 ^ shift + old % 2 ^ shift
  } else if ((op == "str" || op == "stur") && n >= 2) {
    pointer = o[2]; for (i = 3; i <= n; i++) pointer = pointer "," o[i]
    if (arg(pointer) != "") put(o[1] == "wzr" ? 0 : (o[1] in reg ? reg[o[1]] : -1), arg(pointer))
  }
}
