# A payload without what differs from run to run: its key and its request time.
s/"key":"[^"]*"/"key":K/
s/"time":"[^"]*"/"time":T/
