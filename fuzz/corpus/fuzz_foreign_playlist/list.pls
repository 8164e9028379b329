[playlist]
File2=b.wav
file1=/a.wav
Title1=x
NumberOfEntries=2
