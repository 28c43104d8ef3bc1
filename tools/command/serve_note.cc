// The note by which a program that hands command lines to the interpreter
// knows that this interpreter can serve them (dos/interpreter_server.h): an
// ELF note in the program file, owner "BAGHAUL", type 1, description the
// way of speaking. The linker gathers it into the program's note segment.
// The texts here and the constants in dos/interpreter_server.h are one and
// the same; a test reads the note back through the layer.
asm(R"(
  .pushsection .note.baghaul.serve, "a", @note
  .balign 4
  .long 8
  .long 14
  .long 1
  .asciz "BAGHAUL"
  .balign 4
  .asciz "serve-lines-3"
  .balign 4
  .popsection
)");
