NAME demo
* every section, a marker block, a range and an objective offset
OBJSENSE
    MAX
ROWS
 N obj
 E e1
 L l1
 G g1
COLUMNS
 x obj 1 e1 1
 x l1 2
 m 'MARKER' 'INTORG'
 y obj 2 e1 1
 y g1 1
 m 'MARKER' 'INTEND'
 z obj -1 l1 1
 z g1 3
RHS
 rhs e1 4 l1 10
 rhs g1 2 obj -3.5
RANGES
 rng l1 5 e1 -2
BOUNDS
 UP bnd x 8
 UP bnd y 1
 LO bnd z -2
 UP bnd z 6
 MI bnd w
 FR bnd v
 BV bnd u
 LI bnd t 1
 UI bnd t 9
 FX bnd s 2.5e0
 PL bnd r
ENDATA
