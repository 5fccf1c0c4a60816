# Output to a FIFO, a socket and devices; a trace that cannot be written.
FILECREATE A "out.pipe"
FILEAPPEND B "out.sock"
FILECREATE C "/dev/null"
FILEWRITE C "gone"
FILEAPPEND D "/dev/full"
DEBUGFILE "/dev/full"
VARSET E 1
DEBUGFILE ""
PRINTBEGIN "out.pipe"
TEXT "page"
PRINTEND
FILEDELETE F "out.pipe"
FILERENAME G "out.pipe" "in.pipe"
