# The request time of a payload.
s/.*"time":"\([^"]*\)".*/\1/
