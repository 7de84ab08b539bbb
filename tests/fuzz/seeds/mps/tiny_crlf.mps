NAME tiny
ROWS
 N obj
 L c
COLUMNS
 x obj 1 c 1
RHS
 rhs c 1
BOUNDS
 UP b x inf
ENDATA