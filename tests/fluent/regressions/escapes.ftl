k = {"\U10FFFF \UFFFFFF \uDFFF \u0000"}
j = {"\u12"}
