# Control flow traced into the debug file.
DEBUGFILE "trace.dbg"
VARSET N 0
:Loop
COMPUTE N = N + 1
IF N < 3 GOTO Loop; DEBUGTEXT "jumping from %N%"
GOSUB Twice
IF N = 9 VARSET A 1; VARSET B 2
VARSET N 1; VARSET M 2 # two on one line
INTERPRET "END"
VARSET NEVER 1
:Twice
GOSUB Once
RETURN
:Once
VARSET N 9
RETURN
