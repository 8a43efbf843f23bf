a = {b}{b}{b}
b = {c}{c}{c}
c = {a}{-t}
-t = {-t(x: 1)} { $x ->
    [1] {a}
   *[other] {-t}
}
